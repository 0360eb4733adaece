import { useEffect } from 'react';
import { ArrowDownToLine, ArrowUpFromLine, Clock, History } from 'lucide-react';
import { ShowInFolderButton } from '../components/transfer/ShowInFolderButton';
import { StatusBadge } from '../components/transfer/StatusBadge';
import { Card } from '../components/ui/Card';
import { WindowedList } from '../components/ui/WindowedList';
import type { Transfer } from '../bridge/records';
import { Spinner } from '../components/ui/Spinner';
import { classNames } from '../lib/classNames';
import { formatBytes } from '../lib/format';
import { windowThreshold } from '../lib/windowing';
import { screenFadeInClass } from '../lib/motion';
import { useAuthStore } from '../stores/authStore';
import { otherParty, useNameStore } from '../stores/nameStore';
import { useTransferStore } from '../stores/transferStore';
import { localDate } from './localDate';
import { ScreenHeading } from './ScreenHeading';

/** Every transfer the user sent or received, in the service's order. */
export function HistoryScreen() {
  const history = useTransferStore((s) => s.history);
  const loading = useTransferStore((s) => s.loading);
  const error = useTransferStore((s) => s.error);
  // A row is "sent" when the signed-in user is its sender.
  const ownId = useAuthStore((s) => s.user?.user_id);
  const names = useNameStore((s) => s.names);

  useEffect(() => {
    void useTransferStore.getState().fetchHistory();
  }, []);

  // A reload keeps the rows (and so the scroll position) it replaces; a spinner only at first.
  if (loading && history.length === 0) {
    return (
      <div className="flex justify-center py-12">
        <Spinner size={24} className="text-accent" />
      </div>
    );
  }
  if (error) {
    return (
      <p role="alert" className="py-12 text-center text-red-500">
        {error}
      </p>
    );
  }

  return (
    <section className={classNames('flex flex-col gap-6', screenFadeInClass)}>
      <ScreenHeading title="History" subtitle="All your file transfers." />
      {history.length === 0 ? (
        <Card className="flex flex-col items-center p-12 text-center">
          <History size={48} className="text-gray-300" aria-hidden />
          <p className="mt-4 text-lg font-medium text-gray-900">No transfers yet</p>
          <p className="text-sm text-gray-500">Your transfer history will appear here.</p>
        </Card>
      ) : (
        <HistoryList history={history} ownId={ownId} names={names} />
      )}
    </section>
  );
}

function HistoryRow({ t, ownId, names }: { t: Transfer; ownId: string | undefined; names: Record<string, string> }) {
  const { sent, name: other } = otherParty(names, ownId, t);
  return (
    <Card data-testid="history-row" className="flex items-center gap-4 p-4 hover:shadow-card-hover">
      <span
        data-direction={sent ? 'sent' : 'received'}
        className={classNames('rounded-lg p-2.5', sent ? 'bg-orange-50' : 'bg-emerald-50')}
      >
        {sent ? (
          <ArrowUpFromLine size={20} className="text-orange-600" aria-label="Sent" />
        ) : (
          <ArrowDownToLine size={20} className="text-emerald-600" aria-label="Received" />
        )}
      </span>
      <div className="min-w-0 flex-1">
        <p className="truncate font-medium text-gray-900">{t.filename}</p>
        <p className="flex flex-wrap items-center gap-x-3 text-sm text-gray-500">
          {other && (
            <span data-testid="history-peer">
              {sent ? 'to' : 'from'} {other}
            </span>
          )}
          <span>{formatBytes(t.file_size)}</span>
          <span className="flex items-center gap-1">
            <Clock size={14} aria-hidden />
            {localDate(t.created_at)}
          </span>
        </p>
      </div>
      {!sent && <ShowInFolderButton id={t.id} />}
      <StatusBadge status={t.status} asListed />
    </Card>
  );
}

/** The rows; a long history puts in the page only those near the view. */
function HistoryList({ history, ownId, names }: { history: Transfer[]; ownId: string | undefined; names: Record<string, string> }) {
  if (history.length <= windowThreshold) {
    return (
      <ul className="flex flex-col gap-2">
        {history.map((t) => (
          <li key={t.id}>
            <HistoryRow t={t} ownId={ownId} names={names} />
          </li>
        ))}
      </ul>
    );
  }
  return (
    <WindowedList
      as="ul"
      className="flex flex-col"
      items={history}
      keyOf={(t) => t.id}
      estimate={82}
      gap={8}
      render={(t, props) => (
        <li {...props}>
          <HistoryRow t={t} ownId={ownId} names={names} />
        </li>
      )}
    />
  );
}
