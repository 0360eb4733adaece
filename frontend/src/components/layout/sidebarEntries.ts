import {
  ArrowUpFromLine,
  Bell,
  CircleUser,
  ContactRound,
  History,
  LayoutDashboard,
  Users,
  type LucideIcon,
} from 'lucide-react';
import type { PageKey } from '../../stores/navigationStore';

export interface SidebarEntry {
  page: PageKey;
  label: string;
  icon: LucideIcon;
  /** Shows the number of pending contact requests when above 0. */
  countsPendingRequests?: boolean;
}

export const sidebarEntries: SidebarEntry[] = [
  { page: 'dashboard', label: 'Dashboard', icon: LayoutDashboard },
  { page: 'people', label: 'People', icon: Users },
  { page: 'contacts', label: 'Contacts', icon: ContactRound },
  { page: 'incoming', label: 'Incoming', icon: ArrowUpFromLine, countsPendingRequests: true },
  { page: 'notifications', label: 'Notifications', icon: Bell },
  { page: 'history', label: 'History', icon: History },
  { page: 'profile', label: 'Profile', icon: CircleUser },
];
