// The category column: favourites, history, all entries and the categories, locked ones behind the PIN.
import { History, Layers, LayoutGrid, Lock, Star } from 'lucide-react';
import { useState } from 'react';
import { PinPrompt } from '../../components/PinPrompt';
import { useTranslate } from '../../i18n';
import { useAppFields, useAppStore } from '../../store';
import { CategoryRow } from './CategoryRow';

const ICON = 16;

export function CategoryPanel() {
  const t = useTranslate();
  const { categories, selectedCategory, setCategory, playlists, selectedPlaylistId, listMode, setListMode,
    contentType, hiddenCategories, lockedCategories } =
    useAppFields('categories', 'selectedCategory', 'setCategory', 'playlists', 'selectedPlaylistId',
      'listMode', 'setListMode', 'contentType', 'hiddenCategories', 'lockedCategories');
  const pinSet = useAppStore((s) => s.parentalPin !== null);
  const parentalUnlocked = useAppStore((s) => s.parentalUnlocked);
  const [pending, setPending] = useState<string | null>(null);

  const hidden = new Set(hiddenCategories[contentType]);
  const locked = new Set(pinSet && !parentalUnlocked ? lockedCategories[contentType] : []);
  const shown = categories.filter((name) => !hidden.has(name));

  let filter: string;
  if (listMode === 'favorites') filter = t('nav.favorites');
  else if (listMode === 'history') filter = t('nav.history');
  else if (selectedCategory !== null) filter = selectedCategory;
  else filter = playlists.find((p) => p.id === selectedPlaylistId)?.name ?? t('lists.all');

  return (
    <aside className="flex w-56 shrink-0 flex-col px-4 py-3">
      <h2 className="mb-2 px-1 text-[11px] font-semibold tracking-wider text-neutral-500 uppercase">
        Categories
      </h2>
      <div className="thin-scroll flex min-h-0 flex-1 flex-col gap-1 overflow-y-auto pr-1">
        <CategoryRow
          icon={<Star size={ICON} />}
          label={t('nav.favorites')}
          active={listMode === 'favorites'}
          onClick={() => setListMode('favorites')}
        />
        {contentType !== 'live' && (
          <CategoryRow
            icon={<History size={ICON} />}
            label={t('nav.history')}
            active={listMode === 'history'}
            onClick={() => setListMode('history')}
          />
        )}
        <CategoryRow
          icon={<LayoutGrid size={ICON} />}
          label={t('nav.all')}
          active={listMode === 'all' && selectedCategory === null}
          onClick={() => setCategory(null)}
        />
        {shown.map((name) => {
          const isLocked = locked.has(name);
          return (
            <CategoryRow
              key={name}
              icon={isLocked ? <Lock size={ICON} /> : <Layers size={ICON} />}
              label={name}
              active={listMode === 'all' && selectedCategory === name}
              onClick={() => (isLocked ? setPending(name) : setCategory(name))}
            />
          );
        })}
      </div>
      {pending !== null && (
        <PinPrompt
          title={t('pin.blocked')}
          onSuccess={() => {
            setCategory(pending);
            setPending(null);
          }}
          onClose={() => setPending(null)}
        />
      )}
      <div className="mt-3 rounded-xl border border-white/5 bg-white/[0.03] px-3 py-2.5">
        <div className="text-[10px] font-semibold tracking-wider text-neutral-500 uppercase">Current Filter</div>
        <div className="truncate text-sm text-neutral-200">{filter}</div>
      </div>
    </aside>
  );
}
