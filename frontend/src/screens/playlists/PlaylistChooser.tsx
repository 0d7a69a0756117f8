// The page over the whole window that lists the playlists: select one, add, edit, or remove one
// after a confirmation.
import { Pencil, Plus, Trash2, X } from 'lucide-react';
import { useState } from 'react';
import type { PlaylistSummary } from '../../api-types';
import { initials } from '../../components/initials';
import { useTranslate } from '../../i18n';
import { useAppStore } from '../../store';

export const CHOOSER_Z = 50;

export const AVATAR_GRADIENTS = [
  'from-violet-500 to-fuchsia-500',
  'from-sky-500 to-indigo-500',
  'from-amber-500 to-rose-500',
  'from-emerald-500 to-teal-500',
  'from-pink-500 to-purple-500',
] as const;

export interface PlaylistChooserProps {
  onClose: () => void;
  onAdd: () => void;
  onEdit: (playlist: PlaylistSummary) => void;
}

export function PlaylistChooser({ onClose, onAdd, onEdit }: PlaylistChooserProps) {
  const t = useTranslate();
  const playlists = useAppStore((s) => s.playlists);
  const selectedPlaylistId = useAppStore((s) => s.selectedPlaylistId);
  const setPlaylist = useAppStore((s) => s.setPlaylist);
  const deletePlaylist = useAppStore((s) => s.deletePlaylist);
  const [confirming, setConfirming] = useState<number | null>(null);
  const [removing, setRemoving] = useState<number | null>(null);

  const remove = (id: number) => {
    setRemoving(id);
    deletePlaylist(id)
      .catch(() => undefined)
      .finally(() => {
        setRemoving(null);
        setConfirming(null);
      });
  };

  return (
    <div className="app-bg thin-scroll fixed inset-0 overflow-y-auto" style={{ zIndex: CHOOSER_Z }}>
      <button
        type="button"
        aria-label={t('common.close')}
        onClick={onClose}
        className="absolute top-6 left-6 flex h-9 w-9 items-center justify-center rounded-full bg-white/5 text-neutral-300 hover:bg-white/10"
      >
        <X size={18} />
      </button>
      <div className="mx-auto max-w-5xl px-8 pt-20 pb-12">
        <h1 className="mb-10 text-center text-xl font-semibold tracking-[0.3em] text-white uppercase">
          Choose your playlist
        </h1>
        <div className="grid gap-6" style={{ gridTemplateColumns: 'repeat(auto-fill, minmax(180px, 1fr))' }}>
          {playlists.map((p, index) => {
            const selected = p.id === selectedPlaylistId;
            return (
              <div
                key={p.id}
                className={`group relative rounded-2xl border bg-white/[0.03] ${selected ? 'border-violet-500 ring-2 ring-violet-500/30' : 'border-white/10 hover:border-white/20'}`}
              >
                <button
                  type="button"
                  onClick={() => {
                    setPlaylist(p.id);
                    onClose();
                  }}
                  className="flex w-full flex-col items-center gap-3 px-4 py-6"
                >
                  <span
                    className={`flex h-20 w-20 items-center justify-center rounded-full bg-gradient-to-br text-2xl font-bold text-white ${AVATAR_GRADIENTS[index % AVATAR_GRADIENTS.length]}`}
                  >
                    {initials(p.name)}
                  </span>
                  <span className="w-full truncate text-center text-sm font-semibold text-white">{p.name}</span>
                  <span className="text-xs text-neutral-500">
                    {`${p.kind === 'xtream' ? 'Xtream' : 'M3U'} · ${p.channel_count} canales`}
                  </span>
                </button>
                <div className="absolute top-2 right-2 flex gap-1 opacity-0 transition-opacity group-focus-within:opacity-100 group-hover:opacity-100">
                  <button
                    type="button"
                    title={t('lists.edit')}
                    aria-label={t('lists.edit')}
                    onClick={() => onEdit(p)}
                    className="flex h-8 w-8 items-center justify-center rounded-lg bg-black/50 text-neutral-200 hover:bg-black/70"
                  >
                    <Pencil size={14} />
                  </button>
                  <button
                    type="button"
                    title={t('lists.remove')}
                    aria-label={t('lists.remove')}
                    onClick={() => setConfirming(p.id)}
                    className="flex h-8 w-8 items-center justify-center rounded-lg bg-black/50 text-neutral-200 hover:bg-red-600/80"
                  >
                    <Trash2 size={14} />
                  </button>
                </div>
                {confirming === p.id && (
                  <div className="absolute inset-0 flex flex-col items-center justify-center gap-3 rounded-2xl bg-black/80 p-4 text-center backdrop-blur">
                    <p className="text-sm text-white">{`¿Quitar «${p.name}»?`}</p>
                    <div className="flex gap-2">
                      <button
                        type="button"
                        disabled={removing === p.id}
                        onClick={() => remove(p.id)}
                        className="rounded-lg bg-red-600 px-3 py-1.5 text-xs font-semibold text-white hover:bg-red-500 disabled:opacity-50"
                      >
                        {t(removing === p.id ? 'lists.deleting' : 'lists.delete')}
                      </button>
                      <button
                        type="button"
                        onClick={() => setConfirming(null)}
                        className="rounded-lg bg-white/10 px-3 py-1.5 text-xs text-neutral-200 hover:bg-white/20"
                      >
                        {t('common.cancel')}
                      </button>
                    </div>
                  </div>
                )}
              </div>
            );
          })}
          <button
            type="button"
            onClick={onAdd}
            className="flex flex-col items-center justify-center gap-3 rounded-2xl border border-dashed border-white/15 px-4 py-6 text-neutral-400 hover:border-violet-500/60 hover:text-white"
          >
            <span className="flex h-20 w-20 items-center justify-center rounded-full border border-dashed border-white/20">
              <Plus size={28} />
            </span>
            <span className="text-sm">{t('lists.addPlaylist')}</span>
          </button>
        </div>
        <p className="mt-10 text-center text-xs text-neutral-500">{t('lists.hoverHint')}</p>
      </div>
    </div>
  );
}
