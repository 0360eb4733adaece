import { X } from 'lucide-react';

/** The red outlined "Cancel" / "Cancel All" button of the transfer cards. */
export function CancelButton({ label, onClick }: { label: string; onClick: () => void }) {
  return (
    <button
      type="button"
      onClick={onClick}
      className="inline-flex items-center gap-1 rounded-lg border border-red-200 px-2.5 py-1 text-xs font-medium text-red-600 transition-colors hover:bg-red-50 focus-visible:outline-2 focus-visible:outline-red-500"
    >
      <X size={14} aria-hidden />
      {label}
    </button>
  );
}
