import { useNavigationStore } from '../stores/navigationStore';
import { AuthLayout } from './AuthLayout';

// Placeholder: the form (e-mail, password, the browser sign-in) comes with the screens.
export function LoginScreen() {
  const navigate = useNavigationStore((s) => s.navigate);
  return (
    <AuthLayout title="Welcome back" subtitle="Sign in to your Tamrok account">
      <p className="text-center text-sm text-gray-500">
        Don't have an account?{' '}
        <button
          type="button"
          className="font-medium text-accent hover:text-accent-strong"
          onClick={() => navigate('register')}
        >
          Sign up
        </button>
      </p>
    </AuthLayout>
  );
}
