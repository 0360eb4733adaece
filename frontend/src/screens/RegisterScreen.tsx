import { useState, type FormEvent } from 'react';
import { useAuthStore } from '../stores/authStore';
import { useNavigationStore } from '../stores/navigationStore';
import { AuthLayout } from './AuthLayout';
import { AuthErrorBox } from './auth/AuthErrorBox';
import { AuthField } from './auth/AuthField';
import { FooterLink } from './auth/FooterLink';
import { KeepSignedInBox } from './auth/KeepSignedInBox';
import { PrimaryButton } from './auth/PrimaryButton';
import { sampleEmail } from './LoginScreen';

/** A new account. A running browser sign-in does not block it. */
export function RegisterScreen() {
  const [username, setUsername] = useState('');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const loading = useAuthStore((s) => s.loading);
  const navigate = useNavigationStore((s) => s.navigate);

  const submit = async (e: FormEvent) => {
    e.preventDefault();
    await useAuthStore.getState().register(username, email, password);
    if (useAuthStore.getState().user) navigate('dashboard');
  };

  return (
    <AuthLayout title="Create account" subtitle="Join Tamrok and start transferring">
      <form className="flex flex-col gap-4" onSubmit={(e) => void submit(e)}>
        <AuthErrorBox />
        <AuthField
          id="username"
          label="Username"
          type="text"
          autoComplete="username"
          placeholder="yourname"
          value={username}
          onChange={(e) => setUsername(e.target.value)}
        />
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
          autoComplete="new-password"
          placeholder="••••••••"
          value={password}
          onChange={(e) => setPassword(e.target.value)}
        />
        <KeepSignedInBox />
        <PrimaryButton busy={loading} disabled={loading}>
          Create account
        </PrimaryButton>
      </form>
      <FooterLink text="Already have an account?" action="Sign in" onClick={() => navigate('login')} />
    </AuthLayout>
  );
}
