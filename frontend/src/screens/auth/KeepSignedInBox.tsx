import { noSessionStoreText, useAuthStore } from '../../stores/authStore';

/**
 * "Keep me signed in" of both sign-in screens. Without a password store on the desktop it stays
 * off and says why; while the page is still asking, it is off and cannot be ticked either.
 */
export function KeepSignedInBox() {
  const keep = useAuthStore((s) => s.keepSignedIn);
  const available = useAuthStore((s) => s.sessionStoreAvailable);
  const setKeep = useAuthStore((s) => s.setKeepSignedIn);
  const missing = available === false;
  return (
    <div className="flex flex-col gap-1">
      <label className="flex items-center gap-2 text-sm text-gray-700 has-[:disabled]:opacity-60">
        <input
          type="checkbox"
          checked={keep && available === true}
          disabled={available !== true}
          aria-describedby={missing ? 'keep-signed-in-reason' : undefined}
          onChange={(e) => setKeep(e.target.checked)}
          className="h-4 w-4 rounded border-gray-300 accent-orange-500"
        />
        Keep me signed in
      </label>
      {missing && (
        <p id="keep-signed-in-reason" className="text-xs text-gray-500">
          {noSessionStoreText}
        </p>
      )}
    </div>
  );
}
