// Watch or stop the selected movie, and its favourite.
import { Film, Play, Square } from 'lucide-react';
import { FavoriteButton } from '../../components/FavoriteButton';
import { useTranslate } from '../../i18n';
import { favoriteFromChannel } from '../../library/favorites';
import { useAppStore } from '../../store';
import { inBackground } from '../../background';
import { PrimaryButton, SecondaryButton } from './OverlayButtons';

export const FAVORITE_LOOK =
  'flex h-12 w-12 items-center justify-center rounded-xl bg-white/10 text-neutral-300 hover:bg-white/20 hover:text-white';

export function MovieActions() {
  const t = useTranslate();
  const movie = useAppStore((s) => s.selectedChannel);
  const here = useAppStore((s) => movie !== null && s.currentChannelId === movie.id);
  const playStatus = useAppStore((s) => s.playStatus);
  const playChannel = useAppStore((s) => s.playChannel);
  const stop = useAppStore((s) => s.stop);
  if (!movie) return null;
  const playing = here && playStatus === 'playing';
  const loading = here && playStatus === 'loading';
  return (
    <div className="flex flex-wrap items-center gap-3">
      {playing ? (
        <PrimaryButton onClick={() => inBackground(stop())}>
          <Square size={18} /> {t('common.stop')}
        </PrimaryButton>
      ) : (
        <PrimaryButton onClick={() => inBackground(playChannel(movie))}>
          <Play size={18} fill="currentColor" /> {t(loading ? 'common.loading' : 'detail.watchNow')}
        </PrimaryButton>
      )}
      <SecondaryButton>
        <Film size={18} /> Trailer
      </SecondaryButton>
      <FavoriteButton fav={favoriteFromChannel(movie)} size={18} className={FAVORITE_LOOK} />
    </div>
  );
}
