import { useState, type FormEvent } from 'react';
import { Button } from '../components/ui/Button';
import { Spinner } from '../components/ui/Spinner';
import { useAuthStore } from '../stores/authStore';
import { useNavigationStore } from '../stores/navigationStore';
import { AuthLayout } from './AuthLayout';
import { AuthErrorBox } from './auth/AuthErrorBox';
import { AuthField } from './auth/AuthField';
import { FooterLink } from './auth/FooterLink';
import { KeepSignedInBox } from './auth/KeepSignedInBox';
import { GoogleMark } from './auth/GoogleMark';
import { PrimaryButton } from './auth/PrimaryButton';

export const sampleEmail = 'you@example.com';

/** E-mail and password sign-in, or the browser sign-in. */
export function LoginScreen() {
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const loading = useAuthStore((s) => s.loading);
  const googleLoading = useAuthStore((s) => s.googleLoading);
  const navigate = useNavigationStore((s) => s.navigate);
  const busy = loading || googleLoading;

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    await useAuthStore.getState().login(email, password);
    if (useAuthStore.getState().user) navigate('dashboard');
  };

  const browserSignIn = async () => {
    await useAuthStore.getState().loginWithGoogle();
    if (useAuthStore.getState().user) navigate('dashboard');
  };

  return (
    <AuthLayout title="Welcome back" subtitle="Sign in to your Tamrok account">
      <form className="flex flex-col gap-4" onSubmit={(e) => void submit(e)}>
        <AuthErrorBox />
        <AuthField
          id="email"
          label="Email"
          type="email"
          autoComplete="email"
          placeholder={sampleEmail}
          value={email}
          onChange={(e) => setEmail(e.target.value)}
        />
        <AuthField
          id="password"
          label="Password"
          type="password"
          autoComplete="current-password"
          placeholder="••••••••"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
        <KeepSignedInBox />
        <PrimaryButton busy={loading} disabled={busy}>
          Sign in
        </PrimaryButton>
        <div className="flex items-center gap-3" aria-hidden>
          <span className="h-px flex-1 bg-gray-200" />
          <span className="text-sm text-gray-400">or</span>
          <span className="h-px flex-1 bg-gray-200" />
        </div>
        <Button variant="outline" size="lg" disabled={busy} onClick={() => void browserSignIn()}>
          {googleLoading ? (
            <>
              <Spinner size={16} />
              Opening browser...
            </>
          ) : (
            <>
              <GoogleMark />
              Sign in with Google
            </>
          )}
        </Button>
        {googleLoading && (
          // The browser sign-in may never be completed: let the user give up waiting for it.
          <Button
            variant="link"
            size="inline"
            onClick={() => useAuthStore.getState().cancelGoogleLogin()}
            className="self-center font-normal text-gray-500 hover:text-gray-700"
          >
            Cancel
          </Button>
        )}
      </form>
      <FooterLink text="Don't have an account?" action="Sign up" onClick={() => navigate('register')} />
    </AuthLayout>
  );
}
