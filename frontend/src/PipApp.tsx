// The root of the window "pip".
export function PipApp() {
  // Scaffold until the picture-in-picture page lands: its black, unselectable page.
  return <div className="h-full w-full overflow-hidden bg-black text-white select-none" />;
}
