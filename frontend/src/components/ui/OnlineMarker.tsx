import { classNames } from '../../lib/classNames';

/** A small dot and "Online" or "Offline". */
export function OnlineMarker({ online }: { online: boolean }) {
  return (
    <span className="flex items-center gap-1">
      <span
        className={classNames('size-1.5 rounded-full', online ? 'bg-emerald-500' : 'bg-gray-300')}
        aria-hidden
      />
      <span className="text-[10px] text-gray-400">{online ? 'Online' : 'Offline'}</span>
    </span>
  );
}
