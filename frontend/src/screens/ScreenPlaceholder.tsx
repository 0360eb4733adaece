import { screenFadeInClass } from '../lib/motion';

/** Title and subtitle of a screen whose content is not built yet. */
export function ScreenPlaceholder({ title, subtitle }: { title: string; subtitle: string }) {
  return (
    <section className={screenFadeInClass}>
      <h1 className="text-2xl font-bold text-gray-900">{title}</h1>
      <p className="mt-1 text-sm text-gray-500">{subtitle}</p>
    </section>
  );
}
