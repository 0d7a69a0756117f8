// The buttons that open the tracks panel, labelled with the selected track.
import { AudioLines, Captions } from 'lucide-react';
import type { TrackInfo } from '../../api-types';
import { useTranslate } from '../../i18n';
import { trackLabel } from '../../playback';
import { useAppStore } from '../../store';
import { BAR_WIDE_BUTTON, ICON_SIZE } from './button-look';

const LABEL = 'max-w-[72px] truncate text-xs';

export function AudioTrackButton({ tracks }: { tracks: TrackInfo[] }) {
  const t = useTranslate();
  const setTracksPanel = useAppStore((s) => s.setTracksPanel);
  const selected = tracks.find((track) => track.selected);
  return (
    <button type="button" title={t('tracks.audio')} onClick={() => setTracksPanel(true)} className={BAR_WIDE_BUTTON}>
      <AudioLines size={ICON_SIZE} />
      <span className={LABEL}>{selected ? trackLabel(selected) : 'Audio'}</span>
    </button>
  );
}

export function SubtitleTrackButton({ tracks }: { tracks: TrackInfo[] }) {
  const t = useTranslate();
  const setTracksPanel = useAppStore((s) => s.setTracksPanel);
  const selected = tracks.find((track) => track.selected);
  const tone = selected ? 'text-white' : 'text-neutral-400';
  return (
    <button type="button" title={t('tracks.subs')} onClick={() => setTracksPanel(true)} className={BAR_WIDE_BUTTON}>
      <Captions size={ICON_SIZE} className={tone} />
      <span className={`${LABEL} ${tone}`}>{selected ? trackLabel(selected) : 'Off'}</span>
    </button>
  );
}
