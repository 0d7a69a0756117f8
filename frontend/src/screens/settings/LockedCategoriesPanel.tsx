// Chooses the categories the PIN locks, per content type; with the lock closed a change asks for the PIN.
import { Lock } from 'lucide-react';
import { useState } from 'react';
import type { ContentKind } from '../../api-types';
import { PinPrompt } from '../../components/PinPrompt';
import { useTranslate } from '../../i18n';
import { useAppStore } from '../../store';
import { CONTENT_TYPE_LABELS, CONTENT_TYPES } from './tiles';
import { useCategories } from './use-categories';

export function LockedCategoriesPanel() {
  const t = useTranslate();
  const playlistId = useAppStore((s) => s.selectedPlaylistId);
  const lockedCategories = useAppStore((s) => s.lockedCategories);
  const lockOpen = useAppStore((s) => s.parentalPin === null || s.parentalUnlocked);
  const toggleLockedCategory = useAppStore((s) => s.toggleLockedCategory);
  const [contentType, setContentType] = useState<ContentKind>('live');
  const [pending, setPending] = useState<string | null>(null);
  const { loading, categories } = useCategories(playlistId, contentType);
  const locked = new Set(lockedCategories[contentType]);

  const onCategory = (name: string) => {
    if (lockOpen) toggleLockedCategory(contentType, name);
    else setPending(name);
  };

  let body;
  if (loading) body = <p className="text-sm text-neutral-500">{t('common.loading')}</p>;
  else if (categories.length === 0) body = <p className="text-sm text-neutral-500">{t('cats.empty')}</p>;
  else
    body = (
      <div className="thin-scroll flex max-h-64 flex-col gap-1 overflow-y-auto pr-1">
        {categories.map((name) => {
          const isLocked = locked.has(name);
          return (
            <button
              key={name}
              type="button"
              aria-pressed={isLocked}
              onClick={() => onCategory(name)}
              className={`flex items-center justify-between gap-3 rounded-lg px-3 py-2 text-left text-sm ${
                isLocked ? 'bg-violet-600/25 text-violet-100' : 'bg-white/5 text-neutral-300 hover:bg-white/10'
              }`}
            >
              <span className="min-w-0 truncate">{name}</span>
              <Lock size={14} className={`shrink-0 ${isLocked ? 'text-violet-400' : 'text-neutral-600'}`} />
            </button>
          );
        })}
      </div>
    );

  return (
    <div className="mt-3 flex flex-col gap-3">
      <div role="tablist" className="grid grid-cols-3 gap-1.5">
        {CONTENT_TYPES.map((type) => (
          <button
            key={type}
            type="button"
            role="tab"
            aria-selected={type === contentType}
            onClick={() => setContentType(type)}
            className={`rounded-lg py-1.5 text-sm ${
              type === contentType ? 'bg-violet-600 text-white' : 'bg-white/5 text-neutral-300 hover:bg-white/10'
            }`}
          >
            {CONTENT_TYPE_LABELS[type]}
          </button>
        ))}
      </div>
      {body}
      {pending !== null && (
        <PinPrompt
          onClose={() => setPending(null)}
          onSuccess={() => {
            // The correct PIN has opened the lock, so the toggle goes through.
            toggleLockedCategory(contentType, pending);
            setPending(null);
          }}
        />
      )}
    </div>
  );
}
