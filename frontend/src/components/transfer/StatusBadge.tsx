import { Badge } from '../ui/Badge';
import { statusBadge, statusText } from './transferStatus';

/**
 * A transfer's status as a badge. Cards say it in words ("Complete"); list rows show the
 * service's own status (`asListed`: "in progress", "completed").
 */
export function StatusBadge({ status, asListed = false, className }: { status: string; asListed?: boolean; className?: string }) {
  const look = statusBadge(status);
  return (
    <Badge variant={look.variant} className={className}>
      {asListed ? statusText(status) : look.label}
    </Badge>
  );
}
