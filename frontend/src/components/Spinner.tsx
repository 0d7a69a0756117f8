// The turning loading circle.
export function Spinner({ size = 40 }: { size?: number }) {
  return (
    <div
      role="status"
      style={{ width: size, height: size }}
      className="animate-spin rounded-full border-2 border-white/20 border-t-white/90"
    />
  );
}
