import { Monitor, Moon, Sun, type LucideIcon } from 'lucide-react';
import { classNames } from '../lib/classNames';
import type { ThemeChoice } from '../lib/theme';
import { useThemeStore } from '../stores/themeStore';

const options: { choice: ThemeChoice; label: string; icon: LucideIcon }[] = [
  { choice: 'system', label: 'System', icon: Monitor },
  { choice: 'light', label: 'Light', icon: Sun },
  { choice: 'dark', label: 'Dark', icon: Moon },
];

/** Light, dark, or as the desktop has it; a choice shows at once and is saved. */
export function ThemeChooser() {
  const current = useThemeStore((s) => s.choice);
  const choose = useThemeStore((s) => s.choose);
  return (
    <fieldset>
      <legend className="mb-3 font-semibold text-gray-900">Appearance</legend>
      <div className="flex flex-wrap gap-2">
        {options.map(({ choice, label, icon: Icon }) => (
          <label
            key={choice}
            className={classNames(
              'flex cursor-pointer items-center gap-2 rounded-md border px-3 py-2 text-sm',
              choice === current
                ? 'border-accent-dark bg-accent-light font-medium text-accent-dark'
                : 'border-gray-200 text-gray-700 hover:bg-gray-50',
            )}
          >
            <input
              type="radio"
              name="theme"
              value={choice}
              checked={choice === current}
              onChange={() => void choose(choice)}
              className="accent-accent-fill"
            />
            <Icon size={16} aria-hidden />
            {label}
          </label>
        ))}
      </div>
    </fieldset>
  );
}
