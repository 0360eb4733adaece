import { useAnnouncementStore } from '../../stores/announcementStore';

/**
 * The transfer screens' polite live region: reads out, once, a card that became complete, failed
 * or paused. Invisible; the cards themselves show the same change.
 */
export function StatusAnnouncer() {
  const text = useAnnouncementStore((s) => s.text);
  const count = useAnnouncementStore((s) => s.count);
  return (
    <div aria-live="polite" aria-atomic="true" className="sr-only" data-testid="transfer-announcer">
      <span key={count}>{text}</span>
    </div>
  );
}
