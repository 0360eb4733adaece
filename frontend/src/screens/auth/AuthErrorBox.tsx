import { useAuthStore } from '../../stores/authStore';

/** The sign-in error both screens share, with "×" to dismiss it. */
export function AuthErrorBox() {
  const error = useAuthStore((s) => s.error);
  const clearError = useAuthStore((s) => s.clearError);
  if (!error) return null;
  return (
    <div role="alert" className="flex items-start gap-2 rounded-lg bg-red-50 p-3 text-sm text-red-700">
      <span className="flex-1">{error}</span>
      <button
        type="button"
        aria-label="Dismiss error"
        onClick={clearError}
        className="text-red-700 hover:text-red-800 focus-visible:outline-2 focus-visible:outline-red-500"
      >
        ×
      </button>
    </div>
  );
}
