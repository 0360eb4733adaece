import { LogOut } from 'lucide-react';
import { Button } from '../ui/Button';
import { Modal } from '../ui/Modal';

/**
 * "N transfers are running. Sign out anyway?": shown while `question` is set. Staying closes it
 * and gives the focus back to the account button.
 */
export function SignOutDialog({
  question,
  onStay,
  onSignOut,
  returnFocus,
}: {
  question: string | null;
  onStay: () => void;
  onSignOut: () => void;
  returnFocus: () => HTMLElement | null | undefined;
}) {
  return (
    <Modal open={question !== null} onClose={onStay} title="Sign out?" fallbackFocus={returnFocus}>
      <p data-testid="sign-out-question" className="text-sm text-gray-600">
        {question}
      </p>
      <p className="mt-2 text-sm text-gray-500">Downloads pause and can be resumed; uploads are cancelled.</p>
      <div className="mt-6 flex justify-end gap-3">
        <Button variant="outline" onClick={onStay}>
          Stay signed in
        </Button>
        <Button variant="destructive" onClick={onSignOut}>
          <LogOut size={16} aria-hidden />
          Sign out
        </Button>
      </div>
    </Modal>
  );
}
