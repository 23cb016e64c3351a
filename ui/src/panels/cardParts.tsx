// The parts every card of a browser grid shares: the remove button over its thumbnail, the length
// badge, and the name and meta line under it.
import { shownName } from '../model/shownName';
import { formatMMSS } from './timeFormat';
import { clockIcon, trashIcon } from './cardIcons';

/** The remove button shown on hover over a card's thumbnail; its click does not reach the card. */
export function CardRemoveButton(props: { title: string; onRemove: () => void }) {
  return (
    <button
      type="button"
      class="browser-card__remove"
      title={props.title}
      onClick={(e) => {
        e.stopPropagation();
        props.onRemove();
      }}
    >
      {trashIcon()}
    </button>
  );
}

/** The badge of a card's length in the corner of its thumbnail. */
export function CardDuration(props: { seconds: number }) {
  return (
    <span class="browser-card__thumb-duration">
      {clockIcon()}
      {formatMMSS(props.seconds)}
    </span>
  );
}

/** A card's name (a long one cut), with `title` shown on hover, and its meta line. */
export function CardInfo(props: { name: string; title: string; meta: string }) {
  return (
    <div class="browser-card__info">
      <span class="browser-card__name" title={props.title}>
        {shownName(props.name)}
      </span>
      <span class="browser-card__meta">{props.meta}</span>
    </div>
  );
}
