// The full-window page of a picked movie or an opened series.
import { Calendar, ChevronLeft, Clock, Film, Layers, Star, Tag } from 'lucide-react';
import { HidingImage } from '../../components/HidingImage';
import { useTranslate } from '../../i18n';
import { imageUrl } from '../../platform';
import { useAppFields, useAppStore } from '../../store';
import { castNames, releaseYear } from './media-info';
import { MovieActions } from './MovieActions';
import { FactItem, PersonBadge, Synopsis } from './OverlayFacts';
import { SeriesSection } from './SeriesSection';

const SHADE = '#0a0b18';

export function MediaOverlay() {
  const t = useTranslate();
  const { contentType, selectedChannel: movie, openedSeries: series, mediaInfo: info } =
    useAppFields('contentType', 'selectedChannel', 'openedSeries', 'mediaInfo');
  const seasonCount = useAppStore((s) => s.seasons.length);
  const selectChannel = useAppStore((s) => s.selectChannel);
  const closeSeries = useAppStore((s) => s.closeSeries);

  const movieMode = contentType === 'movie' && movie !== null;
  const seriesMode = contentType === 'series' && series !== null;
  if (!movieMode && !seriesMode) return null;

  const poster = imageUrl(movieMode ? movie.logo : series?.cover);
  const title = (movieMode ? movie.name : series?.name) ?? '';
  const category = (movieMode ? movie.group_title : series?.group_title) ?? null;
  const year = releaseYear(info?.release_date);
  const rating = info?.rating.trim() ?? '';
  const backdrop = imageUrl(info?.backdrop.trim() || null);
  const cast = castNames(info?.cast);
  const director = info?.director.trim() ?? '';
  const genre = info?.genre.trim() || category;

  return (
    <div className="fixed inset-0 z-50 overflow-hidden" style={{ background: SHADE }}>
      {backdrop ? (
        <HidingImage src={backdrop} aria-hidden="true" className="absolute inset-0 h-full w-full object-cover opacity-90" />
      ) : (
        poster && (
          <HidingImage
            src={poster}
            aria-hidden="true"
            className="absolute inset-0 h-full w-full scale-110 object-cover opacity-40 blur-[40px]"
          />
        )
      )}
      <div
        className="absolute inset-0"
        style={{ background: `linear-gradient(to right, ${SHADE}, ${SHADE}cc, ${SHADE}40)` }}
      />
      <div className="absolute inset-0" style={{ background: `linear-gradient(to top, ${SHADE}, ${SHADE}4d, transparent)` }} />
      <div className="thin-scroll absolute inset-0 overflow-y-auto">
        <div className="mx-auto max-w-[1152px] px-10 py-8">
          <button
            type="button"
            onClick={() => {
              selectChannel(null);
              closeSeries();
            }}
            className="mb-6 flex items-center gap-1 text-sm text-neutral-300 hover:text-white"
          >
            <ChevronLeft size={18} /> {t('common.back')}
          </button>
          <div className="flex flex-col gap-8 md:flex-row">
            <div className="relative aspect-[2/3] w-56 shrink-0 overflow-hidden rounded-2xl bg-white/5 md:w-72">
              {poster ? (
                <HidingImage src={poster} className="h-full w-full object-cover" />
              ) : (
                <div className="flex h-full items-center justify-center p-4 text-center text-2xl font-bold text-white">
                  {title}
                </div>
              )}
              {seriesMode && (
                <span className="absolute bottom-2 left-2 rounded bg-violet-600 px-2 py-0.5 text-xs font-semibold text-white">
                  Series
                </span>
              )}
            </div>
            <div className="flex min-w-0 flex-1 flex-col gap-4">
              <span className="flex w-fit items-center gap-2 rounded-full bg-white/10 px-3 py-1 text-xs text-neutral-200">
                {t(movieMode ? 'detail.featureFilm' : 'detail.documentary')}
                {rating && (
                  <>
                    <Star size={12} fill="currentColor" className="text-amber-400" /> {info?.rating}
                  </>
                )}
              </span>
              <h1 className="text-4xl font-bold text-white">{title}</h1>
              <div className="flex flex-wrap gap-4">
                {year && <FactItem icon={<Calendar size={14} />}>{year}</FactItem>}
                {seriesMode && seasonCount > 0 && (
                  <FactItem icon={<Layers size={14} />}>
                    {seasonCount} {t(seasonCount === 1 ? 'detail.season' : 'detail.seasons')}
                  </FactItem>
                )}
                {movieMode && info?.duration && <FactItem icon={<Clock size={14} />}>{info.duration}</FactItem>}
                {genre && <FactItem icon={<Tag size={14} />}>{genre}</FactItem>}
                <FactItem icon={<Film size={14} />}>HD</FactItem>
              </div>
              <Synopsis />
              {movieMode ? <MovieActions /> : <SeriesSection key={series?.series_id} />}
            </div>
          </div>
          {(director || cast.length > 0) && (
            <div className="mt-10">
              <div className="mb-4 flex items-center justify-between">
                <h2 className="text-lg font-semibold text-white">{t('detail.castNarrators')}</h2>
                <span className="text-xs text-neutral-400">{t('detail.viewCredits')}</span>
              </div>
              <div className="flex flex-wrap gap-4">
                {director && <PersonBadge name={director} role="Director" />}
                {cast.map((name) => (
                  <PersonBadge key={name} name={name} role={t('detail.cast')} />
                ))}
              </div>
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
