// The panels that are one option list over one setting: language, clock, stream format, home preview.
import { isWindows } from '../../platform';
import { useAppStore } from '../../store';
import { Hint } from './Hint';
import { OptionList, type Option } from './OptionList';

const LANGUAGES: Option[] = [
  { value: 'es', label: 'Español' },
  { value: 'en', label: 'English' },
];

const TIME_FORMATS: Option[] = [
  { value: '12h', label: 'settings.12h' },
  { value: '24h', label: 'settings.24h' },
];

const STREAM_FORMATS: Option[] = [
  { value: 'default', label: 'Default' },
  { value: 'ts', label: 'MPEGTS (.ts)' },
  { value: 'm3u8', label: 'HLS (.m3u8)' },
];

const HOME_PREVIEW: Option[] = [
  { value: '1', label: 'settings.on' },
  { value: '0', label: 'settings.disabled' },
];

export function LanguageOptions() {
  const language = useAppStore((s) => s.language);
  const setLanguage = useAppStore((s) => s.setLanguage);
  return <OptionList options={LANGUAGES} value={language} onChange={setLanguage} />;
}

export function TimeFormatOptions() {
  const timeFormat = useAppStore((s) => s.timeFormat);
  const setTimeFormat = useAppStore((s) => s.setTimeFormat);
  return <OptionList options={TIME_FORMATS} value={timeFormat} onChange={setTimeFormat} />;
}

export function StreamFormatOptions() {
  const streamFormat = useAppStore((s) => s.streamFormat);
  const setStreamFormat = useAppStore((s) => s.setStreamFormat);
  return (
    <>
      <OptionList options={STREAM_FORMATS} value={streamFormat} onChange={setStreamFormat} />
      <Hint>Aplica a canales en vivo de listas Xtream. Se usa al iniciar la reproducción.</Hint>
    </>
  );
}

export function HomePreviewOptions() {
  const enabled = useAppStore((s) => s.homePreviewEnabled);
  const setHomePreviewEnabled = useAppStore((s) => s.setHomePreviewEnabled);
  return (
    <>
      <OptionList
        options={HOME_PREVIEW}
        value={enabled ? '1' : '0'}
        onChange={(value) => setHomePreviewEnabled(value === '1')}
      />
      <Hint>Reproduce el último canal en vivo (silenciado) como fondo en la tarjeta "Live TV" del inicio.</Hint>
      {isWindows && (
        <p className="mt-2 rounded-lg bg-amber-500/10 px-3 py-2 text-[12px] text-amber-300">
          Solo disponible en macOS. En Windows la tarjeta "Live TV" muestra su diseño estático.
        </p>
      )}
    </>
  );
}
