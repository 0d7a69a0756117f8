// The bar above the lists: the search field and the clock.
import { Search } from 'lucide-react';
import { useTranslate } from '../../i18n';
import { dragRegion } from '../../shell';
import { useAppStore } from '../../store';
import { useClock } from './use-clock';

export function Header() {
  const t = useTranslate();
  const search = useAppStore((s) => s.search);
  const setSearch = useAppStore((s) => s.setSearch);
  const twelveHour = useAppStore((s) => s.timeFormat === '12h');
  const clock = useClock(twelveHour);
  return (
    <header {...dragRegion} className="flex items-center gap-4 px-6 py-4">
      <div className="flex flex-1 justify-center">
        <label className="relative w-full max-w-xl">
          <Search
            size={16}
            className="pointer-events-none absolute top-1/2 left-3 -translate-y-1/2 text-neutral-500"
          />
          <input
            type="text"
            className="input"
            style={{ paddingLeft: 44 }}
            aria-label={t('search.placeholder')}
            placeholder={t('search.placeholder')}
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
        </label>
      </div>
      <span className="shrink-0 font-medium text-neutral-300 tabular-nums">{clock}</span>
    </header>
  );
}
