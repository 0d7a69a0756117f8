// The selected channel: preview region, title row, category, the programme on air and the next ones.
import { ControlBar } from '../../components/control-bar';
import { LogoTile } from '../../components/LogoTile';
import { useTranslate } from '../../i18n';
import { usePlayView } from '../../playback';
import { useAppFields, useAppStore } from '../../store';
import { formatGuideTime, guideAt } from './guide';
import { MediaHero } from './MediaHero';
import { UpcomingList } from './UpcomingList';

export function ChannelDetail() {
  const t = useTranslate();
  const { selectedChannel: channel, epg, loadingEpg } = useAppFields('selectedChannel', 'epg', 'loadingEpg');
  const view = usePlayView(useAppStore, 'preview', channel?.id);
  if (!channel) return null;

  const { current, upcoming } = guideAt(epg);
  const description = current?.description.trim() ?? '';
  const paragraph = description || t(loadingEpg ? 'detail.loadingGuide' : 'detail.noEpg');

  return (
    <div className="flex flex-col gap-4">
      <MediaHero
        src={channel.logo}
        name={channel.name}
        videoRegion
        loading={view.kind === 'loading'}
        error={view.kind === 'failed' ? view.text : null}
      />
      {view.kind === 'video' && (
        <div className="rounded-xl border border-white/10 bg-black/40 px-2.5 py-2">
          <ControlBar variant="preview" />
        </div>
      )}
      <div>
        <div className="flex items-center gap-2">
          <LogoTile src={channel.logo} name={channel.name} size={28} lazy={false} />
          <h2 className="min-w-0 flex-1 truncate text-base font-semibold text-white">{channel.name}</h2>
          <span className="rounded-md bg-violet-600 px-1.5 py-0.5 text-[10px] font-bold tracking-wider text-white uppercase">
            Live
          </span>
        </div>
        {channel.group_title && <p className="mt-2 text-sm text-neutral-400">{channel.group_title}</p>}
        {current && (
          <div className="mt-3">
            <div className="flex items-center gap-2">
              <span className="rounded bg-violet-500/20 px-1.5 py-0.5 text-[10px] font-bold text-violet-200 uppercase">
                Ahora
              </span>
              <span className="text-xs text-neutral-400 tabular-nums">
                {formatGuideTime(current.start)} – {formatGuideTime(current.end)}
              </span>
            </div>
            <div className="mt-1 text-sm font-medium text-white">{current.title}</div>
          </div>
        )}
        <p className="mt-2 text-sm leading-relaxed text-neutral-400">{paragraph}</p>
      </div>
      <UpcomingList items={upcoming} loading={loadingEpg} />
    </div>
  );
}
