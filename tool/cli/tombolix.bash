# bash completion for tombolix

_tombolix() {
    local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD-1]}
    local command=${COMP_WORDS[1]}
    if [ "$COMP_CWORD" -eq 1 ]; then
        COMPREPLY=($(compgen -W "check try lsp --help --version" -- "$current"))
        return
    fi
    case "$command:$previous" in
        try:--target | try:--times | try:--seed)
            return ;;
        check:--format)
            COMPREPLY=($(compgen -W "text json" -- "$current"))
            return ;;
    esac
    case "$command:$current" in
        check:-*) COMPREPLY=($(compgen -W "--format= --help --" -- "$current")) ;;
        try:-*) COMPREPLY=($(compgen -W "--target --times --seed --help --" -- "$current")) ;;
        lsp:*) COMPREPLY=($(compgen -W "--help" -- "$current")) ;;
        *) COMPREPLY=($(compgen -f -- "$current")) ;;
    esac
}
complete -o filenames -F _tombolix tombolix
