// The automatic playlist refresh interval, and the button that looks for a new version of the program.
import { useAppStore } from '../../store';
import { Hint } from './Hint';
import { OptionList, type Option } from './OptionList';
import { UpdateCheck } from './UpdateCheck';

const INTERVALS: Option[] = [
  { value: '0', label: 'settings.off' },
  { value: '6', label: 'settings.every6h' },
  { value: '12', label: 'settings.every12h' },
  { value: '24', label: 'settings.every24h' },
];

export function AutoUpdateOptions() {
  const hours = useAppStore((s) => s.autoUpdateHours);
  const setAutoUpdateHours = useAppStore((s) => s.setAutoUpdateHours);
  return (
    <>
      <OptionList
        options={INTERVALS}
        value={String(hours)}
        onChange={(value) => setAutoUpdateHours(Number(value))}
      />
      <Hint>
        Refresca la lista activa desde el proveedor en segundo plano cuando lleva más de ese tiempo sin
        actualizarse.
      </Hint>
      <UpdateCheck />
    </>
  );
}
