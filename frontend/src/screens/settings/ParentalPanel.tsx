// The parental control tile: create a PIN, or manage the one that is set.
import { useAppStore } from '../../store';
import { ActivePinPanel } from './ActivePinPanel';
import { CreatePinForm } from './CreatePinForm';

export function ParentalPanel() {
  const pinSet = useAppStore((s) => s.parentalPin !== null);
  return pinSet ? <ActivePinPanel /> : <CreatePinForm />;
}
