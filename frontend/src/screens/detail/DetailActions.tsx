// The bottom bar of the detail panel: watch (or enlarge), stop, favourite.
import { Maximize2, Square } from 'lucide-react';
import { FavoriteButton } from '../../components/FavoriteButton';
import { useTranslate } from '../../i18n';
import { favoriteFromChannel } from '../../library/favorites';
import { watchNowStep } from '../../playback';
import { useAppFields, useAppStore } from '../../store';
import { inBackground } from '../../background';

export function DetailActions() {
  const t = useTranslate();
  const { selectedChannel: channel, currentChannelId, playStatus, playChannel, stop, setVideoMode, exitPip } =
    useAppFields('selectedChannel', 'currentChannelId', 'playStatus', 'playChannel', 'stop', 'setVideoMode',
      'exitPip');
  if (!channel) return null;

  const isCurrent = currentChannelId === channel.id;
  const starting = isCurrent && playStatus === 'loading';
  const watch = (afterPip = false) => {
    const step = watchNowStep(useAppStore.getState(), channel.id, afterPip);
    if (step === 'leave-pip') inBackground(exitPip().then(() => watch(true)));
    else if (step === 'enlarge') setVideoMode('fullscreen');
    else if (step === 'play') inBackground(playChannel(channel));
  };

  return (
    <div className="mt-3 flex gap-2 border-t border-white/5 pt-3">
      <button
        type="button"
        onClick={() => watch()}
        className="flex flex-1 items-center justify-center gap-2 rounded-xl bg-gradient-to-r from-violet-600 to-fuchsia-600 py-3 text-sm font-semibold text-white shadow-lg shadow-violet-900/40"
      >
        <Maximize2 size={16} />
        {t(starting ? 'common.loading' : 'detail.watchNow')}
      </button>
      {isCurrent && (
        <button
          type="button"
          title={t('common.stop')}
          aria-label={t('common.stop')}
          onClick={() => inBackground(stop())}
          className="flex h-11 w-11 items-center justify-center rounded-xl bg-white/10 text-white"
        >
          <Square size={16} />
        </button>
      )}
      <FavoriteButton
        fav={favoriteFromChannel(channel)}
        size={18}
        className="flex h-11 w-11 items-center justify-center rounded-xl bg-white/5 text-neutral-300 hover:bg-white/10 hover:text-white"
      />
    </div>
  );
}
