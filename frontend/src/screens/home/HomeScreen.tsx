// The home screen: greeting, account status, the live tile, four shortcuts, reload, exit and build.
import { Clapperboard, Film, ListVideo, LogOut, Play, RotateCw, Settings } from 'lucide-react';
import { useEffect, useState } from 'react';
import { translateCurrent, useTranslate } from '../../i18n';
import { HOME_LIVE_REGION_ID } from '../../playback';
import { dragRegion, getCurrentWindow, getVersion } from '../../shell';
import { useAppFields, useAppStore } from '../../store';
import { inBackground } from '../../background';
import { HomeFooterButton } from './HomeFooterButton';
import { HomeTile } from './HomeTile';
import { useAccountInfo } from './use-account-info';

const grouped = (n: number) => n.toLocaleString();

// The expiry as the locale writes a date, against the clock at the moment of the call.
function expiryOf(expDate: number | null): { text: string; past: boolean } {
  if (expDate === null) return { text: translateCurrent('home.unlimited'), past: false };
  const at = new Date(expDate * 1000);
  return {
    text: at.toLocaleDateString(undefined, { day: 'numeric', month: 'short', year: 'numeric' }),
    past: at.getTime() < Date.now(),
  };
}

function closeWindow() {
  try {
    getCurrentWindow().close().catch(() => undefined);
  } catch {
    // outside the shell there is no window to close
  }
}

export interface HomeScreenProps {
  onPlaylists: () => void;
  onAccount: () => void;
}

export function HomeScreen({ onPlaylists, onAccount }: HomeScreenProps) {
  const t = useTranslate();
  const { counts, setNav, refreshActivePlaylist, refreshing, refreshError, selectedPlaylistId } =
    useAppFields('counts', 'setNav', 'refreshActivePlaylist', 'refreshing', 'refreshError',
      'selectedPlaylistId');
  const hasLastLive = useAppStore((s) => s.lastLiveChannel !== null);
  const goToLastLive = useAppStore((s) => s.goToLastLive);
  const homePreviewEnabled = useAppStore((s) => s.homePreviewEnabled);
  const { info, loading } = useAccountInfo(selectedPlaylistId);
  const [version, setVersion] = useState('');

  useEffect(() => {
    getVersion().then(setVersion, () => setVersion(''));
  }, []);

  let status: string;
  let statusColour: string;
  if (selectedPlaylistId === null) {
    status = t('home.noList');
    statusColour = 'text-neutral-500';
  } else if (loading && !info) {
    status = t('common.loading');
    statusColour = 'text-violet-300';
  } else {
    const expiry = expiryOf(info?.exp_date ?? null);
    status = `${t('home.expires')} ${expiry.text}`;
    statusColour = expiry.past ? 'text-red-400' : 'text-violet-300';
  }

  const access = `${t('home.access')} ${counts.live !== 0 ? `${grouped(counts.live)}+ ` : ''}${t('home.premium')}`;
  const errorLine = refreshError ? `${t(refreshError)} ${t('error.keptContent')}` : null;

  return (
    <main {...dragRegion} className="flex min-w-0 flex-1 flex-col px-10 py-8">
      <div className="flex items-start justify-between gap-6">
        <div>
          <h1 className="text-4xl font-extrabold text-white">{t('home.welcome')}</h1>
          <p className="mt-1 max-w-md text-sm text-neutral-400">{t('home.tagline')}</p>
        </div>
        <div className="text-right">
          <div className="text-[10px] tracking-wider text-neutral-500 uppercase">{t('home.playlistStatus')}</div>
          <div className={`text-sm font-semibold ${statusColour}`}>{status}</div>
          {info?.is_trial && (
            <div className="text-[10px] tracking-wider text-amber-400 uppercase">{t('home.trial')}</div>
          )}
        </div>
      </div>

      <div className="mt-8 grid min-h-0 flex-1 grid-cols-2 gap-5">
        <button
          type="button"
          onClick={() => inBackground(goToLastLive())}
          className="group relative overflow-hidden rounded-3xl border border-white/10 bg-gradient-to-br from-violet-700/60 via-indigo-900/60 to-black p-6 text-left transition-colors hover:border-violet-500/70"
        >
          {hasLastLive && homePreviewEnabled && <div id={HOME_LIVE_REGION_ID} className="absolute inset-0" />}
          <div className="pointer-events-none absolute inset-0 bg-[radial-gradient(circle_at_30%_20%,#8b5cf6,transparent_60%)] opacity-40" />
          <div className="absolute top-6 left-6 flex items-center gap-2">
            <span className="rounded-full bg-red-600 px-2.5 py-0.5 text-[11px] font-bold text-white uppercase">Live</span>
            <span className="text-xs text-neutral-300">{t('home.broadcasting')}</span>
          </div>
          <div className="absolute right-6 bottom-6 left-6 flex items-center gap-4">
            <span className="flex h-16 w-16 shrink-0 items-center justify-center rounded-2xl bg-gradient-to-br from-violet-500 to-fuchsia-500 shadow-lg shadow-violet-900/50 transition-transform group-hover:scale-105">
              <Play size={26} fill="currentColor" className="text-white" />
            </span>
            <span className="min-w-0">
              <span className="block text-2xl font-bold text-white">{t('home.liveTv')}</span>
              <span className="block text-sm text-neutral-300">{access}</span>
            </span>
          </div>
        </button>
        <div className="grid min-h-0 grid-cols-2 grid-rows-2 gap-5">
          <HomeTile
            icon={<Film size={30} />}
            tint="bg-sky-500/15 text-sky-300"
            title={t('nav.movies')}
            subtitle={`${grouped(counts.movie)} ${t('home.titles')}`}
            onClick={() => setNav('movies')}
          />
          <HomeTile
            icon={<Clapperboard size={30} />}
            tint="bg-amber-500/15 text-amber-300"
            title={t('nav.series')}
            subtitle={`${grouped(counts.series)} ${t('home.shows')}`}
            onClick={() => setNav('series')}
          />
          <HomeTile
            icon={<Settings size={30} />}
            tint="bg-violet-500/15 text-violet-300"
            title={t('nav.settings')}
            subtitle={t('home.prefs')}
            onClick={onAccount}
          />
          <HomeTile
            icon={<ListVideo size={30} />}
            tint="bg-neutral-500/15 text-neutral-300"
            title={t('nav.playlists')}
            subtitle={t('home.switchSource')}
            onClick={onPlaylists}
          />
        </div>
      </div>

      <div className="mt-6 flex items-center justify-between text-xs">
        <div className="flex items-center gap-5">
          <HomeFooterButton
            icon={<RotateCw size={13} className={refreshing ? 'animate-spin' : undefined} />}
            label={t(refreshing ? 'home.reloading' : 'home.reload')}
            onClick={() => inBackground(refreshActivePlaylist())}
          />
          <HomeFooterButton icon={<LogOut size={13} />} label={t('home.exit')} onClick={closeWindow} />
        </div>
        <span className="tracking-[0.2em] text-neutral-600 uppercase">{`Build v${version} · Lumoracast`}</span>
      </div>
      {errorLine && (
        <p title={errorLine} className="mt-2 line-clamp-2 text-xs text-red-400">
          {errorLine}
        </p>
      )}
    </main>
  );
}
