import { useNavigationStore } from '../stores/navigationStore';
import { AuthLayout } from './AuthLayout';

// Placeholder: the registration form comes with the screens.
export function RegisterScreen() {
  const navigate = useNavigationStore((s) => s.navigate);
  return (
    <AuthLayout title="Create account" subtitle="Join Tamrok and start transferring">
      <p className="text-center text-sm text-gray-500">
        Already have an account?{' '}
        <button
          type="button"
          className="font-medium text-accent hover:text-accent-strong"
          onClick={() => navigate('login')}
        >
          Sign in
        </button>
      </p>
    </AuthLayout>
  );
}
