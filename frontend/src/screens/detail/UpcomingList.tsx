// The next programmes of the selected channel's guide.
import type { EpgEntry } from '../../api-types';
import { useTranslate } from '../../i18n';
import { formatGuideTime, programmeMinutes, UPCOMING_SHOWN } from './guide';

export function UpcomingList({ items, loading }: { items: EpgEntry[]; loading: boolean }) {
  const t = useTranslate();
  let body;
  if (loading) body = <p className="text-sm text-neutral-500">{t('detail.loadingGuide')}</p>;
  else if (items.length === 0) body = <p className="text-sm text-neutral-500">Guía no disponible para este canal.</p>;
  else
    body = (
      <ul className="flex flex-col gap-2.5">
        {items.slice(0, UPCOMING_SHOWN).map((entry, i) => (
          <li key={`${entry.start}-${i}`} className="flex gap-3">
            <span className="w-12 shrink-0 text-xs text-violet-300 tabular-nums">{formatGuideTime(entry.start)}</span>
            <div className="min-w-0">
              <div className="truncate text-sm text-neutral-200">{entry.title}</div>
              <div className="text-xs text-neutral-500">{programmeMinutes(entry)} min</div>
            </div>
          </li>
        ))}
      </ul>
    );
  return (
    <div>
      <h3 className="mb-2 text-[11px] font-semibold tracking-wider text-neutral-500 uppercase">Upcoming Next</h3>
      {body}
    </div>
  );
}
