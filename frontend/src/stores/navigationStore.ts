import { create } from 'zustand';

export type PageKey =
  | 'login'
  | 'register'
  | 'dashboard'
  | 'people'
  | 'contacts'
  | 'incoming'
  | 'notifications'
  | 'history'
  | 'profile'
  | 'transfer';

export interface PageParams {
  /** The recipient's user ID on the send screen. */
  userId?: string;
}

export interface NavigationState {
  /** Usually a `PageKey`; any other text shows the dashboard. */
  page: string;
  params: PageParams;
  navigate(page: PageKey | string, params?: PageParams): void;
}

export const useNavigationStore = create<NavigationState>()((set) => ({
  page: 'dashboard',
  params: {},
  navigate(page, params) {
    set({ page, params: params ?? {} });
  },
}));
