// One episode: its picture with watch progress, its number, title and plot.
import { Check, Play } from 'lucide-react';
import type { EpisodeEntry } from '../../api-types';
import { HidingImage } from '../../components/HidingImage';
import { imageUrl } from '../../platform';
import { isWatchedShare } from '../../playback';
import { watchFraction } from '../../prefs';

export interface EpisodeCardProps {
  ep: EpisodeEntry;
  fallback: string | null;
  onClick: () => void;
}

export function EpisodeCard({ ep, fallback, onClick }: EpisodeCardProps) {
  const picture = imageUrl(ep.image ?? fallback);
  const fraction = watchFraction(ep.url);
  const number = ep.episode_num ? String(ep.episode_num) : '?';
  return (
    <button type="button" onClick={onClick} className="group w-56 shrink-0 text-left">
      <div className="relative aspect-video overflow-hidden rounded-lg bg-gradient-to-br from-neutral-800 to-neutral-950">
        {picture ? (
          <HidingImage
            src={picture}
            loading="lazy"
            className="h-full w-full object-cover transition-transform duration-300 group-hover:scale-105"
          />
        ) : (
          <div className="flex h-full items-center justify-center text-neutral-600">
            <Play size={28} />
          </div>
        )}
        {ep.duration && (
          <span className="absolute right-1.5 bottom-1.5 rounded bg-black/70 px-1.5 py-0.5 text-[10px] text-white">
            {ep.duration}
          </span>
        )}
        {isWatchedShare(fraction) && (
          <span data-testid="watched" className="absolute top-1.5 left-1.5 flex h-5 w-5 items-center justify-center rounded-full bg-violet-600 text-white">
            <Check size={12} />
          </span>
        )}
        <div className="absolute inset-0 flex items-center justify-center bg-black/50 opacity-0 transition-opacity group-hover:opacity-100">
          <Play size={36} fill="currentColor" className="text-white" />
        </div>
        {fraction > 0 && (
          <div className="absolute right-0 bottom-0 left-0 h-1 bg-white/20">
            <div data-testid="progress" className="h-full bg-violet-500" style={{ width: `${Math.round(fraction * 100)}%` }} />
          </div>
        )}
      </div>
      <div className="mt-2 truncate text-sm text-white">
        E{number}: {ep.title}
      </div>
      {ep.plot && <p className="line-clamp-2 text-xs text-neutral-500">{ep.plot}</p>}
    </button>
  );
}
