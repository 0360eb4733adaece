import { X } from 'lucide-react';
import { Button } from '../ui/Button';

/**
 * The red outlined "Cancel" / "Cancel All" button of the transfer cards. `target` names what it
 * cancels, for assistive tools ("Cancel report.pdf").
 */
export function CancelButton({ label, target, onClick }: { label: string; target?: string; onClick: () => void }) {
  return (
    <Button size="sm" variant="destructive-outline" aria-label={target ? `${label} ${target}` : undefined} onClick={onClick}>
      <X size={14} aria-hidden />
      {label}
    </Button>
  );
}
