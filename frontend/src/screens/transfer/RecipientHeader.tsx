import { Avatar } from '../../components/ui/Avatar';
import { OnlineMarker } from '../../components/ui/OnlineMarker';
import { personName, useNameStore } from '../../stores/nameStore';

/** Who the send screen sends to: avatar, name and, when the page knows it, whether they are online. */
export function RecipientHeader({ recipientId }: { recipientId: string }) {
  const name = useNameStore((s) => personName(s.names, recipientId));
  const online = useNameStore((s) => s.online[recipientId]);
  return (
    <div data-testid="recipient" className="flex items-center gap-3 rounded-lg border border-gray-200 bg-surface p-3">
      <Avatar name={name} size="md" />
      <div className="min-w-0">
        <p className="text-xs text-gray-500">Sending to</p>
        <p className="truncate font-medium text-gray-900">{name}</p>
      </div>
      {online !== undefined && (
        <span className="ml-auto">
          <OnlineMarker online={online} />
        </span>
      )}
    </div>
  );
}
