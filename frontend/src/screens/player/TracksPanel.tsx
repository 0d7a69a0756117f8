// The audio and subtitle tracks of what plays, along the right edge; Escape closes it first.
import { AudioLines, Captions, Check, X } from 'lucide-react';
import { useEffect, type ReactNode } from 'react';
import { useTranslate } from '../../i18n';
import { TRACKS_PANEL_WIDTH, trackOptionLabel, type TrackKind } from '../../playback';
import { useAppStore } from '../../store';

// Subtitles off, as the player names it.
const SUBS_OFF = -1;

function TrackSection({ icon, title, children }: { icon: ReactNode; title: string; children: ReactNode }) {
  return (
    <section className="mb-5">
      <h3 className="mb-2 flex items-center gap-1 text-xs font-semibold tracking-wider text-neutral-500 uppercase">
        {icon} {title}
      </h3>
      <div className="flex flex-col gap-1">{children}</div>
    </section>
  );
}

function TrackOption({ label, selected, onClick }: { label: string; selected: boolean; onClick: () => void }) {
  return (
    <button
      type="button"
      aria-pressed={selected}
      onClick={onClick}
      className={`flex w-full items-center gap-2 rounded-lg px-3 py-2 text-left text-sm ${
        selected ? 'bg-violet-600/20 text-white outline outline-violet-500/60' : 'text-neutral-300 hover:bg-white/5'
      }`}
    >
      <span className="min-w-0 flex-1 truncate">{label}</span>
      {selected && <Check size={16} className="text-violet-400" />}
    </button>
  );
}

const choose = (kind: TrackKind, id: number) => useAppStore.getState().chooseTrack(kind, id);

function TrackNote({ children }: { children: ReactNode }) {
  return <p className="px-3 py-2 text-xs text-neutral-500">{children}</p>;
}

export function TracksPanel() {
  const t = useTranslate();
  const open = useAppStore((s) => s.tracksPanel);
  const status = useAppStore((s) => s.playerStatus);
  const setTracksPanel = useAppStore((s) => s.setTracksPanel);

  useEffect(() => {
    if (!open) return;
    // Capture phase: the fullscreen bar's Escape never sees this one.
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.stopPropagation();
      setTracksPanel(false);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open, setTracksPanel]);

  if (!open) return null;
  const audio = status?.audio_tracks ?? [];
  const subs = status?.sub_tracks ?? [];

  return (
    <aside
      style={{ width: TRACKS_PANEL_WIDTH }}
      className="fixed top-0 right-0 bottom-0 z-[60] flex flex-col border-l border-white/10 bg-black/85 backdrop-blur"
    >
      <div className="flex items-center justify-between px-4 py-3">
        <h2 className="text-sm font-semibold text-white">Audio y subtítulos</h2>
        <button
          type="button"
          aria-label={t('common.close')}
          onClick={() => setTracksPanel(false)}
          className="flex h-8 w-8 items-center justify-center rounded-lg text-neutral-300 hover:bg-white/10"
        >
          <X size={16} />
        </button>
      </div>
      <div className="thin-scroll min-h-0 flex-1 overflow-y-auto px-3 pb-4">
        <TrackSection icon={<AudioLines size={12} />} title="Audio">
          {audio.length === 0 ? (
            <TrackNote>{t('tracks.noAudio')}</TrackNote>
          ) : (
            audio.map((track, i) => (
              <TrackOption
                key={track.id}
                label={trackOptionLabel(track, i)}
                selected={track.selected}
                onClick={() => choose('audio', track.id)}
              />
            ))
          )}
        </TrackSection>
        <TrackSection icon={<Captions size={12} />} title={t('tracks.subs')}>
          <TrackOption
            label={t('Desactivados')}
            selected={!subs.some((track) => track.selected)}
            onClick={() => choose('sub', SUBS_OFF)}
          />
          {subs.map((track, i) => (
            <TrackOption
              key={track.id}
              label={trackOptionLabel(track, i)}
              selected={track.selected}
              onClick={() => choose('sub', track.id)}
            />
          ))}
          {subs.length === 0 && <TrackNote>{t('tracks.noSubs')}</TrackNote>}
        </TrackSection>
      </div>
    </aside>
  );
}
