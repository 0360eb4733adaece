import { useEffect, useRef, useState } from 'react';
import { Search, UserCheck, UserPlus } from 'lucide-react';
import { SearchUsers } from '../bridge/operations';
import type { User } from '../bridge/records';
import { Avatar } from '../components/ui/Avatar';
import { Button } from '../components/ui/Button';
import { Card } from '../components/ui/Card';
import { OnlineMarker } from '../components/ui/OnlineMarker';
import { Spinner } from '../components/ui/Spinner';
import { classNames } from '../lib/classNames';
import { failureText } from '../lib/failureText';
import { screenFadeInClass } from '../lib/motion';
import { useContactsStore } from '../stores/contactsStore';
import { useNavigationStore } from '../stores/navigationStore';
import { ScreenHeading } from './ScreenHeading';

export const peoplePageSize = 20;

export function pageCount(total: number): number {
  return Math.ceil(total / peoplePageSize);
}

/** Searches the service's users page by page and sends contact requests. */
export function PeopleScreen() {
  const contacts = useContactsStore((s) => s.contacts);
  const navigate = useNavigationStore((s) => s.navigate);
  const [users, setUsers] = useState<User[]>([]);
  const [total, setTotal] = useState(0);
  const [query, setQuery] = useState('');
  const [page, setPage] = useState(1);
  const [loading, setLoading] = useState(true);
  const [sendingId, setSendingId] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  // Every search gets a number; only the newest one may change the screen, so a slow answer
  // to an older query never replaces the results of the query now in the field.
  const latestSearch = useRef(0);

  useEffect(() => {
    const mine = ++latestSearch.current;
    setLoading(true);
    SearchUsers(query, page, peoplePageSize)
      .then((result) => {
        if (mine !== latestSearch.current) return;
        setUsers(result.users);
        setTotal(result.total);
      })
      .catch(() => {
        if (mine === latestSearch.current) setUsers([]);
      })
      .finally(() => {
        if (mine === latestSearch.current) setLoading(false);
      });
  }, [query, page]);

  // Leaving the screen makes every search in flight stale.
  useEffect(
    () => () => {
      latestSearch.current += 1;
    },
    [],
  );

  const addContact = async (user: User) => {
    setSendingId(user.id);
    setError(null);
    const store = useContactsStore.getState();
    try {
      await store.sendRequest(user.id);
      await store.fetchContacts();
    } catch (err) {
      setError(failureText(err));
    }
    setSendingId(null);
  };

  const pages = pageCount(total);

  return (
    <section className={classNames('flex flex-col gap-6', screenFadeInClass)}>
      <ScreenHeading title="People" subtitle="Discover users on Tamrok and add them as contacts." />

      <div className="relative max-w-md">
        <Search
          size={16}
          className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-gray-400"
          aria-hidden
        />
        <input
          type="text"
          aria-label="Search people"
          placeholder="Search by name or email..."
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
            setPage(1);
          }}
          className="w-full rounded-md border border-gray-200 bg-surface py-2.5 pr-4 pl-10 text-sm text-gray-900 placeholder:text-muted focus:border-accent-dark"
        />
      </div>

      {error && (
        <div role="alert" className="rounded-lg bg-red-50 p-3 text-sm text-red-600">
          {error}
        </div>
      )}

      <div>
        {loading ? (
          <div className="flex justify-center py-12">
            <Spinner size={24} className="text-accent" />
          </div>
        ) : users.length === 0 ? (
          <div className="py-12 text-center text-gray-500">
            <p className="text-lg font-medium">No users found</p>
            <p className="text-sm">Try a different search term.</p>
          </div>
        ) : (
          <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 lg:grid-cols-3 xl:grid-cols-4">
            {users.map((u) => {
              const isContact = contacts.some((c) => c.user_id === u.id);
              const sending = sendingId === u.id;
              return (
                <Card key={u.id} data-testid="person" className="flex items-center gap-2 p-4">
                  <Button
                    variant="ghost"
                    size="inline"
                    onClick={() => navigate('transfer', { userId: u.id })}
                    className="min-w-0 flex-1 justify-start gap-3 text-left font-normal hover:bg-transparent"
                  >
                    <Avatar name={u.username} size="md" />
                    <span className="min-w-0">
                      <span className="block truncate text-sm font-medium text-gray-900">{u.username}</span>
                      <OnlineMarker online={u.online} />
                    </span>
                  </Button>
                  {isContact ? (
                    <UserCheck size={18} className="shrink-0 text-emerald-600" role="img" aria-label="Contact" />
                  ) : (
                    <Button
                      variant="ghost"
                      size="icon"
                      aria-label={`Add ${u.username} as a contact`}
                      disabled={sending}
                      onClick={() => void addContact(u)}
                      className="rounded-lg text-gray-500 hover:bg-accent-light hover:text-accent-dark"
                    >
                      {sending ? <Spinner size={16} /> : <UserPlus size={16} aria-hidden />}
                    </Button>
                  )}
                </Card>
              );
            })}
          </div>
        )}

        {pages > 1 && (
          <nav aria-label="Pages" className="mt-4 flex items-center justify-center gap-2">
            <Button
              variant="outline"
              size="sm"
              disabled={page <= 1}
              onClick={() => setPage((p) => Math.max(1, p - 1))}
            >
              Previous
            </Button>
            <span className="text-sm text-gray-500">
              Page {page} of {pages}
            </span>
            <Button
              variant="outline"
              size="sm"
              disabled={page >= pages}
              onClick={() => setPage((p) => Math.min(pages, p + 1))}
            >
              Next
            </Button>
          </nav>
        )}
      </div>
    </section>
  );
}
