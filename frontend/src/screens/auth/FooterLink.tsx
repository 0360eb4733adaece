import { Button } from '../../components/ui/Button';

/** The line under a sign-in form with its link-styled button. */
export function FooterLink({
  text,
  action,
  onClick,
}: {
  text: string;
  action: string;
  onClick: () => void;
}) {
  return (
    <p className="mt-6 text-center text-sm text-gray-500">
      {text}{' '}
      <Button variant="link" size="inline" onClick={onClick}>
        {action}
      </Button>
    </p>
  );
}
