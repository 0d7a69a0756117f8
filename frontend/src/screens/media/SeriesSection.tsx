// The series' play button, its season tabs and the episodes of the shown season.
import { Film, Play } from 'lucide-react';
import { useState } from 'react';
import { FavoriteButton } from '../../components/FavoriteButton';
import { useTranslate } from '../../i18n';
import { favoriteFromSeries } from '../../library/favorites';
import { useAppFields, useAppStore } from '../../store';
import { inBackground } from '../../background';
import { EpisodeCard } from './EpisodeCard';
import { nextEpisode } from './media-info';
import { FAVORITE_LOOK } from './MovieActions';
import { PrimaryButton, SecondaryButton } from './OverlayButtons';

export function SeriesSection() {
  const t = useTranslate();
  const { openedSeries: series, seasons, loadingEpisodes, playEpisode } =
    useAppFields('openedSeries', 'seasons', 'loadingEpisodes', 'playEpisode');
  // Stored progress is read again whenever it may have changed.
  useAppStore((s) => s.watchProgressNonce);
  const [tab, setTab] = useState(0);
  if (!series) return null;

  const shownIndex = Math.max(0, Math.min(tab, seasons.length - 1));
  const shown = seasons[shownIndex];
  const target = nextEpisode(series.series_id, seasons);
  const play = (ep: Parameters<typeof playEpisode>[1]) => inBackground(playEpisode(series.name, ep));

  return (
    <div className="flex flex-col gap-5">
      <div className="flex flex-wrap items-center gap-3">
        <PrimaryButton disabled={!target} onClick={() => target && play(target.episode)}>
          <Play size={18} fill="currentColor" />
          {target
            ? `${target.resume ? t('detail.continue') : 'Watch'} S${target.season} E${target.episode.episode_num || 1}`
            : t('detail.noEpisodesShort')}
        </PrimaryButton>
        <SecondaryButton>
          <Film size={18} /> Trailer
        </SecondaryButton>
        <FavoriteButton fav={favoriteFromSeries(series)} size={18} className={FAVORITE_LOOK} />
      </div>
      {seasons.length > 0 && (
        <div role="tablist" className="thin-scroll flex gap-4 overflow-x-auto border-b border-white/10">
          {seasons.map((season, i) => (
            <button
              key={season.season}
              type="button"
              role="tab"
              aria-selected={i === shownIndex}
              onClick={() => setTab(i)}
              className={`shrink-0 border-b-2 pb-2 text-sm ${
                i === shownIndex ? 'border-violet-500 text-white' : 'border-transparent text-neutral-400 hover:text-white'
              }`}
            >
              Season {season.season}
            </button>
          ))}
        </div>
      )}
      {loadingEpisodes ? (
        <p className="text-sm text-neutral-500">{t('detail.loadingEpisodes')}</p>
      ) : !shown || shown.episodes.length === 0 ? (
        <p className="text-sm text-neutral-500">{t('detail.noEpisodes')}</p>
      ) : (
        <div className="thin-scroll flex gap-4 overflow-x-auto pb-2">
          {shown.episodes.map((ep) => (
            <EpisodeCard key={ep.id} ep={ep} fallback={series.cover} onClick={() => play(ep)} />
          ))}
        </div>
      )}
    </div>
  );
}
