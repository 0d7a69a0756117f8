// The left column of the browser: the product name, the four navigation items, the playlist card.
import { Clapperboard, Film, House, Tv, User, type LucideIcon } from 'lucide-react';
import { useTranslate } from '../../i18n';
import { dragRegion } from '../../shell';
import { useAppStore, type NavId } from '../../store';

export const NAV_ITEMS: ReadonlyArray<{ id: NavId; label: string; icon: LucideIcon }> = [
  { id: 'home', label: 'Home', icon: House },
  { id: 'guide', label: 'TV Guide', icon: Tv },
  { id: 'movies', label: 'Movies', icon: Film },
  { id: 'series', label: 'Series', icon: Clapperboard },
];

export function Sidebar() {
  const t = useTranslate();
  const activeNav = useAppStore((s) => s.activeNav);
  const setNav = useAppStore((s) => s.setNav);
  const selected = useAppStore((s) => s.playlists.find((p) => p.id === s.selectedPlaylistId));

  return (
    <nav className="flex w-56 shrink-0 flex-col px-4 pt-9 pb-5">
      <div {...dragRegion} className="px-2">
        <h1 className="text-xl font-bold text-white">Lumoracast</h1>
        <p className="mt-0.5 text-[10px] font-semibold tracking-[0.2em] text-violet-400 uppercase">Stream anywhere</p>
      </div>
      <div className="mt-8 flex flex-col gap-1">
        {NAV_ITEMS.map(({ id, label, icon: Icon }) => {
          const active = id === activeNav;
          return (
            <button
              key={id}
              type="button"
              aria-current={active ? 'page' : undefined}
              onClick={() => setNav(id)}
              className={`flex items-center gap-3 rounded-xl px-3 py-2.5 text-sm ${
                active
                  ? 'bg-violet-600/20 text-white ring-1 ring-violet-500/40'
                  : 'text-neutral-400 hover:bg-white/5 hover:text-neutral-200'
              }`}
            >
              <Icon size={18} className={active ? 'text-violet-400' : undefined} />
              {t(label)}
            </button>
          );
        })}
      </div>
      {selected && (
        <div className="mt-auto flex items-center gap-3 rounded-xl border border-white/5 bg-white/[0.03] p-2.5">
          <span className="flex h-9 w-9 shrink-0 items-center justify-center rounded-lg bg-gradient-to-br from-violet-500 to-fuchsia-500 text-white">
            <User size={16} />
          </span>
          <div className="min-w-0">
            <div className="truncate text-sm font-semibold text-white">{selected.name}</div>
            <div className="truncate text-xs text-neutral-500">{selected.username ?? t('lists.m3u')}</div>
          </div>
        </div>
      )}
    </nav>
  );
}
