import { lazy, Suspense, useEffect, useRef, useState } from 'react';
import type { LoginResult } from './bridge/records';
import { LoginScreen } from './screens/LoginScreen';
import { RegisterScreen } from './screens/RegisterScreen';
import { useAuthStore } from './stores/authStore';
import { useContactsStore } from './stores/contactsStore';
import { useNavigationStore } from './stores/navigationStore';
import { useNotificationStore } from './stores/notificationStore';
import { useTransferStore } from './stores/transferStore';

// The sign-in screens are in the first script; the signed-in frame is a script of its own.
type FrameComponent = (typeof import('./SignedInFrame'))['default'];
let loadedFrame: FrameComponent | null = null;
const loadSignedInFrame = () =>
  import('./SignedInFrame').then((module) => {
    loadedFrame = module.default;
    return module;
  });
const LazySignedInFrame = lazy(loadSignedInFrame);

/** Fetches the signed-in frame's script ahead of need (after the first screen is up). */
export function preloadSignedInFrame(): void {
  void loadSignedInFrame();
}

/**
 * The frame as soon as its script is in: rendered at once when it was fetched ahead (the usual
 * case, so signing in mounts it exactly as a single script would), else through Suspense. The
 * choice is kept for the frame's life, so it never remounts when the script arrives.
 */
function SignedInFrame({ page }: { page: string }) {
  const [Frame] = useState<FrameComponent | null>(() => loadedFrame);
  if (Frame) return <Frame page={page} />;
  return (
    <Suspense fallback={null}>
      <LazySignedInFrame page={page} />
    </Suspense>
  );
}

/** Starts, without waiting, what every signed-in screen relies on. */
function startUpFetches() {
  void useAuthStore.getState().fetchProfile();
  void useContactsStore.getState().fetchContacts();
  void useNotificationStore.getState().fetch();
  void useTransferStore.getState().fetchIncoming();
}

/** Chooses between the sign-in screens and the signed-in frame. */
export function RootView() {
  const user = useAuthStore((s) => s.user);
  const page = useNavigationStore((s) => s.page);

  // Once per new signed-in user, also when the effect is run twice on the same value.
  const fetchedFor = useRef<LoginResult | null>(null);
  useEffect(() => {
    if (user && fetchedFor.current !== user) startUpFetches();
    fetchedFor.current = user;
  }, [user]);

  if (page === 'register') return <RegisterScreen />;
  if (page === 'login' || !user) return <LoginScreen />;
  return <SignedInFrame page={page} />;
}
