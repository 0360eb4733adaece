import { useEffect, useRef, useState } from 'react';
import { Calendar, Mail, Save, Shield, User, type LucideIcon } from 'lucide-react';
import { UpdateProfile } from '../bridge/operations';
import { ThemeChooser } from '../components/ThemeChooser';
import { Avatar } from '../components/ui/Avatar';
import { Button } from '../components/ui/Button';
import { Card } from '../components/ui/Card';
import { Input } from '../components/ui/Input';
import { Spinner } from '../components/ui/Spinner';
import { classNames } from '../lib/classNames';
import { failureText } from '../lib/failureText';
import { screenFadeInClass } from '../lib/motion';
import { useAuthStore } from '../stores/authStore';
import { useToastStore } from '../stores/toastStore';
import { localDate } from './localDate';
import { ScreenHeading } from './ScreenHeading';

/** How long "Saved!" stays on the button after a rename. */
export const savedShownMs = 2000;

/** The account, and the rename. */
export function ProfileScreen() {
  const profile = useAuthStore((s) => s.profile);
  const loading = useAuthStore((s) => s.loading);
  const [username, setUsername] = useState('');
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const savedTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => {
    if (profile?.username !== undefined) setUsername(profile.username);
  }, [profile]);

  useEffect(() => () => clearTimeout(savedTimer.current), []);

  const save = async () => {
    setSaving(true);
    setSaved(false);
    try {
      await UpdateProfile(username);
      await useAuthStore.getState().fetchProfile();
      setSaved(true);
      useToastStore.getState().add({ type: 'success', message: 'Profile updated successfully' });
      clearTimeout(savedTimer.current);
      savedTimer.current = setTimeout(() => setSaved(false), savedShownMs);
    } catch (err) {
      useToastStore.getState().add({ type: 'error', message: failureText(err) });
    }
    setSaving(false);
  };

  if (loading) {
    return (
      <div className="flex justify-center py-12">
        <Spinner size={24} className="text-accent" />
      </div>
    );
  }
  if (!profile) return null;

  const tiles: { icon: LucideIcon; label: string; value: string; valueClass?: string }[] = [
    { icon: User, label: 'Username', value: profile.username },
    { icon: Mail, label: 'Email', value: profile.email || '—' },
    { icon: Calendar, label: 'Joined', value: localDate(profile.created_at) },
    { icon: Shield, label: 'Account Status', value: 'Active', valueClass: 'text-emerald-700' },
  ];

  return (
    <section className={classNames('mx-auto flex max-w-2xl flex-col gap-8', screenFadeInClass)}>
      <ScreenHeading title="Profile" subtitle="Manage your account settings and preferences." />
      <Card className="overflow-hidden">
        <div className="h-24 bg-linear-to-r from-orange-400 to-orange-600" />
        <div className="px-6 pb-6">
          <div className="-mt-10 flex flex-col gap-4 sm:flex-row sm:items-end">
            <Avatar name={profile.username} size="lg" className="ring-4 ring-surface" />
            <div className="min-w-0">
              <p className="truncate text-xl font-bold text-gray-900">{profile.username}</p>
              <p className="text-sm text-gray-500">{profile.email || 'No email set'}</p>
            </div>
          </div>

          <div className="mt-6 mb-6 grid grid-cols-1 gap-4 sm:grid-cols-2">
            {tiles.map(({ icon: Icon, label, value, valueClass }) => (
              <div key={label} className="flex items-center gap-3 rounded-lg bg-gray-50 p-3">
                <Icon size={18} className="text-gray-400" aria-hidden />
                <div className="min-w-0">
                  <p className="text-xs text-gray-500">{label}</p>
                  <p className={classNames('truncate text-sm font-medium text-gray-900', valueClass)}>{value}</p>
                </div>
              </div>
            ))}
          </div>

          <div className="border-t border-gray-200 pt-6">
            <h2 className="mb-4 font-semibold text-gray-900">Edit Profile</h2>
            <div className="flex max-w-sm flex-col gap-4">
              <Input
                id="username"
                label="Username"
                value={username}
                onChange={(e) => setUsername(e.target.value)}
              />
              <Button
                className="self-start"
                disabled={saving || username === profile.username}
                onClick={() => void save()}
              >
                {saving ? <Spinner size={16} /> : <Save size={16} aria-hidden />}
                {saving ? 'Saving...' : saved ? 'Saved!' : 'Save Changes'}
              </Button>
            </div>
          </div>
          <div className="mt-6 border-t border-gray-200 pt-6">
            <ThemeChooser />
          </div>
        </div>
      </Card>
    </section>
  );
}
