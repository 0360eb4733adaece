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
      <button
        type="button"
        onClick={onClick}
        className="font-medium text-accent-dark hover:underline focus-visible:outline-2 focus-visible:outline-accent"
      >
        {action}
      </button>
    </p>
  );
}
