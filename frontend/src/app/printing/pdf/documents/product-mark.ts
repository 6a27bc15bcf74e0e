/** The product mark drawn in document feet (width to height 1.884...). */
export const PRODUCT_MARK_RATIO = 1.8840579710144927;

function mark(fill: string, ink: string, accent: string): string {
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 130 69">
<rect x="2.5" y="2.5" width="64" height="64" rx="17" fill="${fill}"/>
<rect x="19" y="18" width="9.5" height="34" rx="4.75" fill="${ink}"/>
<path d="M33 35 L44 23" stroke="${ink}" stroke-width="9.5" stroke-linecap="round" fill="none"/>
<path d="M34 38 L45 50" stroke="${accent}" stroke-width="9.5" stroke-linecap="round" fill="none"/>
<circle cx="51" cy="36.5" r="4.75" fill="${accent}"/>
<rect x="76" y="22" width="50" height="9" rx="4.5" fill="${fill}"/>
<rect x="76" y="38" width="34" height="9" rx="4.5" fill="${accent === '#ffffff' ? fill : accent}"/>
</svg>`;
}

export const PRODUCT_MARK_COLOUR = mark('#12A355', '#ffffff', '#FDE7B0');
export const PRODUCT_MARK_BLACK = mark('#000000', '#ffffff', '#ffffff');
