import { useEffect } from 'react';
import { Check, Trash2, UserPlus, X } from 'lucide-react';
import { Avatar } from '../components/ui/Avatar';
import { Button } from '../components/ui/Button';
import { Card } from '../components/ui/Card';
import { OnlineMarker } from '../components/ui/OnlineMarker';
import { Spinner } from '../components/ui/Spinner';
import { classNames } from '../lib/classNames';
import { screenFadeInClass } from '../lib/motion';
import { useContactsStore } from '../stores/contactsStore';
import { useNavigationStore } from '../stores/navigationStore';
import { ScreenHeading } from './ScreenHeading';

/** Pending contact requests and the contacts themselves. */
export function ContactsScreen() {
  const contacts = useContactsStore((s) => s.contacts);
  const pendingRequests = useContactsStore((s) => s.pendingRequests);
  const loading = useContactsStore((s) => s.loading);
  const navigate = useNavigationStore((s) => s.navigate);

  useEffect(() => {
    void useContactsStore.getState().fetchContacts();
  }, []);

  const remove = (userId: string, username: string) => {
    if (window.confirm(`Remove ${username} from contacts?`)) {
      void useContactsStore.getState().removeContact(userId);
    }
  };

  return (
    <section className={classNames('flex flex-col gap-8', screenFadeInClass)}>
      <ScreenHeading title="Contacts" subtitle="Your network on Tamrok." />

      {pendingRequests.length > 0 && (
        <Card className="p-5">
          <h2 className="mb-4 flex items-center gap-2 text-base font-semibold text-gray-900">
            <UserPlus size={18} className="text-amber-600" aria-hidden />
            Pending Requests ({pendingRequests.length})
          </h2>
          <ul className="flex flex-col gap-2">
            {pendingRequests.map((r) => (
              <li
                key={r.id || r.user_id}
                data-testid="pending-request"
                className="flex items-center gap-3 rounded-lg bg-amber-50 p-3"
              >
                <Avatar name={r.username} size="sm" />
                <span className="min-w-0 flex-1">
                  <span className="block truncate text-sm font-medium text-gray-900">{r.username}</span>
                  <span className="block text-xs text-gray-500">Wants to connect</span>
                </span>
                <Button
                  variant="ghost"
                  size="icon"
                  aria-label={`Accept ${r.username}`}
                  onClick={() => void useContactsStore.getState().acceptRequest(r.user_id)}
                  className="rounded-lg bg-emerald-100 text-emerald-700 hover:bg-emerald-200 hover:text-emerald-800"
                >
                  <Check size={16} aria-hidden />
                </Button>
                <Button
                  variant="ghost"
                  size="icon"
                  aria-label={`Decline ${r.username}`}
                  onClick={() => void useContactsStore.getState().declineRequest(r.user_id)}
                  className="rounded-lg bg-gray-100 text-gray-600 hover:bg-gray-200"
                >
                  <X size={16} aria-hidden />
                </Button>
              </li>
            ))}
          </ul>
        </Card>
      )}

      <Card className="p-5">
        <h2 className="mb-4 text-base font-semibold text-gray-900">All Contacts ({contacts.length})</h2>
        {loading ? (
          <div className="flex justify-center py-6">
            <Spinner size={20} className="text-accent" />
          </div>
        ) : contacts.length === 0 ? (
          <div className="flex flex-col items-center gap-3 py-6">
            <p className="text-gray-500">No contacts yet</p>
            <Button onClick={() => navigate('people')}>Find People</Button>
          </div>
        ) : (
          <ul className="grid grid-cols-1 gap-2 sm:grid-cols-2">
            {contacts.map((c) => (
              <li
                key={c.id || c.user_id}
                data-testid="contact"
                className="group flex items-center gap-2 rounded-lg p-3 transition-colors hover:bg-gray-50"
              >
                <Button
                  variant="ghost"
                  size="inline"
                  onClick={() => navigate('transfer', { userId: c.user_id })}
                  className="min-w-0 flex-1 justify-start gap-3 text-left font-normal hover:bg-transparent"
                >
                  <Avatar name={c.username} size="md" />
                  <span className="min-w-0">
                    <span className="block truncate text-sm font-medium text-gray-900">{c.username}</span>
                    <OnlineMarker online={c.online} />
                  </span>
                </Button>
                {/* Shown on hover, and whenever it or the row has the keyboard focus. */}
                <Button
                  variant="ghost"
                  size="icon"
                  aria-label={`Remove contact ${c.username}`}
                  title={`Remove contact ${c.username}`}
                  onClick={() => remove(c.user_id, c.username)}
                  className="rounded-lg text-gray-500 opacity-0 group-focus-within:opacity-100 group-hover:opacity-100 hover:bg-red-50 hover:text-red-700"
                >
                  <Trash2 size={16} aria-hidden />
                </Button>
              </li>
            ))}
          </ul>
        )}
      </Card>
    </section>
  );
}
