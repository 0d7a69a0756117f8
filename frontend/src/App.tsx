// The root of the window "main": starts the library, keeps the document's language, runs the
// periodic refresh check, and lays out the home screen or the browser with the one overlay.
import { useEffect, useState } from 'react';
import type { PlaylistSummary } from './api-types';
import { setDocumentLanguage } from './i18n';
import { CategoryPanel } from './screens/categories';
import { ChannelList } from './screens/channels';
import { DetailPanel } from './screens/detail';
import { HomeScreen } from './screens/home';
import { Header, Sidebar } from './screens/navigation';
import { PlaylistChooser, PlaylistDialog } from './screens/playlists';
import { PosterGrid } from './screens/posters';
import { SettingsScreen } from './screens/settings';
import { useAppStore } from './store';
import { inBackground } from './store/background';

export const AUTO_REFRESH_CHECK_MS = 1_800_000;

export type Overlay = 'none' | 'playlists' | 'add' | 'account';

export function App() {
  const init = useAppStore((s) => s.init);
  const maybeAutoUpdate = useAppStore((s) => s.maybeAutoUpdate);
  const activeNav = useAppStore((s) => s.activeNav);
  const contentType = useAppStore((s) => s.contentType);
  const language = useAppStore((s) => s.language);
  const [overlay, setOverlay] = useState<Overlay>('none');
  const [editTarget, setEditTarget] = useState<PlaylistSummary | null>(null);

  useEffect(() => {
    inBackground(init());
  }, [init]);

  useEffect(() => {
    setDocumentLanguage(language);
  }, [language]);

  useEffect(() => {
    const timer = setInterval(() => inBackground(maybeAutoUpdate()), AUTO_REFRESH_CHECK_MS);
    return () => clearInterval(timer);
  }, [maybeAutoUpdate]);

  const vod = contentType === 'movie' || contentType === 'series';

  const overlays = (
    <>
      {overlay === 'playlists' && (
        <PlaylistChooser
          onClose={() => setOverlay('none')}
          onAdd={() => {
            setEditTarget(null);
            setOverlay('add');
          }}
          onEdit={(playlist) => {
            setEditTarget(playlist);
            setOverlay('add');
          }}
        />
      )}
      {overlay === 'add' && (
        <PlaylistDialog
          edit={editTarget ?? undefined}
          onClose={() => {
            setOverlay('none');
            setEditTarget(null);
          }}
        />
      )}
      {overlay === 'account' && <SettingsScreen onClose={() => setOverlay('none')} />}
    </>
  );

  if (activeNav === 'home') {
    return (
      <div className="app-bg flex h-full w-full overflow-hidden text-neutral-200">
        <HomeScreen onPlaylists={() => setOverlay('playlists')} onAccount={() => setOverlay('account')} />
        {overlays}
      </div>
    );
  }

  return (
    <div className="app-bg flex h-full w-full overflow-hidden text-neutral-200">
      <Sidebar />
      <div className="flex min-w-0 flex-1 flex-col">
        <Header />
        <div className="flex min-h-0 flex-1">
          <CategoryPanel />
          {vod ? (
            <PosterGrid />
          ) : (
            <>
              <ChannelList />
              <DetailPanel />
            </>
          )}
        </div>
      </div>
      {overlays}
    </div>
  );
}
