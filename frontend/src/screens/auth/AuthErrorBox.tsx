import { Button } from '../../components/ui/Button';
import { useAuthStore } from '../../stores/authStore';

/** The sign-in error both screens share, with "×" to dismiss it. */
export function AuthErrorBox() {
  const error = useAuthStore((s) => s.error);
  const clearError = useAuthStore((s) => s.clearError);
  if (!error) return null;
  return (
    <div role="alert" className="flex items-start gap-2 rounded-lg bg-red-50 p-3 text-sm text-red-700">
      <span className="flex-1">{error}</span>
      <Button
        variant="ghost"
        size="inline"
        aria-label="Dismiss error"
        onClick={clearError}
        className="px-1 text-red-700 hover:bg-transparent hover:text-red-800"
      >
        ×
      </Button>
    </div>
  );
}
