import { useEffect, useState } from 'react';
import {
  ArrowUpFromLine,
  ContactRound,
  History,
  Send,
  UserPlus,
  Users,
  type LucideIcon,
} from 'lucide-react';
import { GetTransferHistory, SearchUsers } from '../bridge/operations';
import type { Transfer, User } from '../bridge/records';
import { StatusBadge } from '../components/transfer/StatusBadge';
import { Avatar } from '../components/ui/Avatar';
import { Button } from '../components/ui/Button';
import { Card } from '../components/ui/Card';
import { OnlineMarker } from '../components/ui/OnlineMarker';
import { classNames } from '../lib/classNames';
import { formatBytes } from '../lib/format';
import { screenFadeInClass } from '../lib/motion';
import { useAuthStore } from '../stores/authStore';
import { useContactsStore } from '../stores/contactsStore';
import { otherParty, useNameStore } from '../stores/nameStore';
import { useNavigationStore, type PageKey } from '../stores/navigationStore';
import { pendingRequestsLine, transfersToday } from './dashboardFigures';
import { ScreenHeading } from './ScreenHeading';

const peopleShown = 5;
const recentShown = 5;

/** The first screen after sign-in: figures, shortcuts, recent transfers and some people. */
export function DashboardScreen() {
  const contacts = useContactsStore((s) => s.contacts);
  const pendingRequests = useContactsStore((s) => s.pendingRequests);
  const navigate = useNavigationStore((s) => s.navigate);
  const ownId = useAuthStore((s) => s.user?.user_id);
  const names = useNameStore((s) => s.names);
  const [people, setPeople] = useState<User[]>([]);
  const [history, setHistory] = useState<Transfer[]>([]);
  const [loading, setLoading] = useState(true);

  useEffect(() => {
    let live = true;
    Promise.all([SearchUsers('', 1, peopleShown), GetTransferHistory()])
      .then(([found, transfers]) => {
        if (!live) return;
        setPeople(found.users.slice(0, peopleShown));
        setHistory(transfers);
      })
      .catch(() => undefined) // both lists stay empty; the dashboard reports nothing
      .finally(() => live && setLoading(false));
    return () => {
      live = false;
    };
  }, []);

  const figures: { label: string; value: number; icon: LucideIcon; tile: string }[] = [
    { label: 'Contacts', value: contacts.length, icon: ContactRound, tile: 'bg-accent-light text-accent' },
    {
      label: 'Pending Requests',
      value: pendingRequests.length,
      icon: UserPlus,
      tile: 'bg-amber-50 text-amber-600',
    },
    { label: 'Transfers Today', value: transfersToday(history), icon: Send, tile: 'bg-emerald-50 text-emerald-600' },
    { label: 'Total Transfers', value: history.length, icon: History, tile: 'bg-sky-50 text-sky-600' },
  ];

  const actions: { icon: LucideIcon; colour: string; title: string; line: string; to: PageKey }[] = [
    { icon: Users, colour: 'text-orange-500', title: 'Find People', line: 'Discover and add new contacts', to: 'people' },
    {
      icon: ContactRound,
      colour: 'text-emerald-600',
      title: 'Send to a Contact',
      line: 'Transfer files to your contacts',
      to: 'contacts',
    },
    {
      icon: ArrowUpFromLine,
      colour: 'text-amber-600',
      title: 'Check Incoming',
      line: pendingRequestsLine(pendingRequests.length),
      to: 'incoming',
    },
  ];

  return (
    <section className={classNames('flex flex-col gap-8', screenFadeInClass)}>
      <ScreenHeading title="Dashboard" subtitle="Welcome back — here's what's happening." />

      <div className="grid grid-cols-1 gap-4 sm:grid-cols-2 lg:grid-cols-4">
        {figures.map(({ label, value, icon: Icon, tile }) => (
          <Card key={label} className="p-5" data-testid="figure">
            <span className={classNames('mb-3 inline-flex rounded-lg p-2', tile)}>
              <Icon size={20} aria-hidden />
            </span>
            <p className="text-2xl font-bold text-gray-900">{value}</p>
            <p className="text-sm text-gray-500">{label}</p>
          </Card>
        ))}
      </div>

      <div className="grid grid-cols-1 gap-6 lg:grid-cols-2">
        <Card className="p-5">
          <h2 className="mb-4 text-base font-semibold text-gray-900">Quick Actions</h2>
          <div className="flex flex-col gap-2">
            {actions.map(({ icon: Icon, colour, title, line, to }) => (
              <Button
                key={title}
                variant="ghost"
                size="row"
                onClick={() => navigate(to)}
                className="w-full gap-3 rounded-lg hover:bg-gray-50"
              >
                <Icon size={20} className={colour} aria-hidden />
                <span>
                  <span className="block text-sm font-medium text-gray-900">{title}</span>
                  <span className="block text-xs text-gray-500">{line}</span>
                </span>
              </Button>
            ))}
          </div>
        </Card>

        <Card className="p-5">
          <div className="mb-4 flex items-center justify-between">
            <h2 className="text-base font-semibold text-gray-900">Recent Transfers</h2>
            <ViewAll onClick={() => navigate('history')} />
          </div>
          {loading ? (
            <p className="text-sm text-gray-400">Loading...</p>
          ) : history.length === 0 ? (
            <p className="text-sm text-gray-400">No transfers yet</p>
          ) : (
            <ul className="flex flex-col gap-2">
              {history.slice(0, recentShown).map((t) => {
                const { sent, name: other } = otherParty(names, ownId, t);
                return (
                  <li
                    key={t.id}
                    data-testid="recent-transfer"
                    className="flex items-center gap-3 rounded-lg p-2.5 transition-colors hover:bg-gray-50"
                  >
                    <span className="min-w-0 flex-1">
                      <span className="block truncate text-sm font-medium text-gray-900">{t.filename}</span>
                      <span className="block text-xs text-gray-500">
                        {other ? `${sent ? 'to' : 'from'} ${other} · ` : ''}
                        {formatBytes(t.file_size)}
                      </span>
                    </span>
                    <StatusBadge status={t.status} asListed />
                  </li>
                );
              })}
            </ul>
          )}
        </Card>
      </div>

      {people.length > 0 && (
        <Card className="p-5">
          <div className="mb-4 flex items-center justify-between">
            <h2 className="text-base font-semibold text-gray-900">People on Tamrok</h2>
            <ViewAll onClick={() => navigate('people')} />
          </div>
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 md:grid-cols-3 lg:grid-cols-5">
            {people.map((u) => (
              <Button
                key={u.id}
                variant="ghost"
                size="row"
                onClick={() => navigate('transfer', { userId: u.id })}
                className="gap-2 rounded-lg border border-gray-100 hover:bg-gray-50"
              >
                <Avatar name={u.username} size="sm" />
                <span className="min-w-0">
                  <span className="block truncate text-sm font-medium text-gray-900">{u.username}</span>
                  <OnlineMarker online={u.online} />
                </span>
              </Button>
            ))}
          </div>
        </Card>
      )}
    </section>
  );
}

function ViewAll({ onClick }: { onClick: () => void }) {
  return (
    <Button variant="link" size="inline" className="font-normal" onClick={onClick}>
      View all
    </Button>
  );
}
