// The browser of one content type: the sidebar, the header, the categories, and the poster grid
// with the media overlay for movies and series or the channel list with its details.
import { CategoryPanel } from '../categories';
import { ChannelList } from '../channels';
import { DetailPanel } from '../detail';
import { MediaOverlay } from '../media';
import { Header, Sidebar } from '../navigation';
import { PosterGrid } from '../posters';
import { useAppStore } from '../../store';

export function BrowserScreen() {
  const contentType = useAppStore((s) => s.contentType);
  const vod = contentType === 'movie' || contentType === 'series';
  return (
    <>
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
      {vod && <MediaOverlay />}
    </>
  );
}
