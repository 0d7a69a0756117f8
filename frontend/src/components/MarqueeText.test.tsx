import { describe, expect, it } from 'vitest';
import { marqueeStyle } from './MarqueeText';

describe('marqueeStyle', () => {
  it('leaves a fitting text alone and slides an overflowing one by its overflow plus 28 px at 90 px/s', () => {
    expect(marqueeStyle(0)).toBeUndefined();
    expect(marqueeStyle(62)).toMatchObject({ '--marquee-shift': '-90px', '--marquee-dur': '1.2s' });
    expect(marqueeStyle(152)).toMatchObject({ '--marquee-shift': '-180px', '--marquee-dur': '2s' });
  });
});
