// The 16:9 preview region: the channel's logo, or its name, under the video while it plays here.
import { PlaybackError } from '../../components/PlaybackError';
import { HidingImage } from '../../components/HidingImage';
import { Spinner } from '../../components/Spinner';
import { VIDEO_REGION_ID } from '../../playback';
import { imageUrl } from '../../platform';

const NAME_CHARS = 14;

export interface MediaHeroProps {
  src: string | null | undefined;
  name: string;
  videoRegion: boolean;
  loading: boolean;
  error: string | null;
}

export function MediaHero({ src, name, videoRegion, loading, error }: MediaHeroProps) {
  const address = imageUrl(src);
  return (
    <div
      id={videoRegion ? VIDEO_REGION_ID : undefined}
      className="relative aspect-video w-full overflow-hidden rounded-2xl border border-white/10 bg-gradient-to-br from-violet-950 via-indigo-950 to-black"
    >
      {error ? (
        <div className="absolute inset-0 z-30 flex items-center justify-center bg-black">
          <PlaybackError message={error} />
        </div>
      ) : (
        loading && (
          <div className="absolute inset-0 z-30 flex items-center justify-center bg-black">
            <Spinner size={40} />
          </div>
        )
      )}
      <span className="absolute top-3 left-3 z-10 rounded-md bg-black/40 px-2 py-0.5 text-[10px] font-medium tracking-wider text-violet-200 uppercase backdrop-blur">
        Selected
      </span>
      {address ? (
        <>
          <img
            src={address}
            alt=""
            aria-hidden="true"
            className="absolute inset-0 h-full w-full scale-110 object-cover opacity-40 blur-[40px]"
          />
          <div className="absolute inset-0 flex items-center justify-center p-3">
            <HidingImage
              src={address}
              className="max-h-[92%] max-w-full rounded-lg object-contain shadow-2xl"
            />
          </div>
        </>
      ) : (
        <div className="absolute inset-0 flex items-center justify-center px-4 text-center text-3xl font-bold text-white/80">
          {Array.from(name).slice(0, NAME_CHARS).join('')}
        </div>
      )}
    </div>
  );
}
